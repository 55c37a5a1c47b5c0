"""A real screen reader, Orca, speaking into a text file through
speech-dispatcher, and what it said."""

import os
import re
import shutil
import unicodedata

from waiting import DEFAULT_TIMEOUT, HarnessError, wait_until

# speech-dispatcher's generic module, told to write each text it is given as
# a line of a file in place of speaking it. Its languages are those Orca may
# ask for; every one takes its text in UTF-8.
_SPEECH_TO_FILE_MODULE = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
GenericDefaultCharset "utf-8"
GenericStripPunctChars ""
GenericLanguage "en" "en" "utf-8"
GenericLanguage "en-us" "en" "utf-8"
GenericLanguage "ja" "ja" "utf-8"
AddVoice "en" "MALE1" "en"
AddVoice "ja" "MALE1" "ja"
"""

_SPEECHD_CONF = """\
AddModule "tofile" "sd_generic" "tofile.conf"
DefaultModule tofile
LanguageDefaultModule "en" "tofile"
LanguageDefaultModule "ja" "tofile"
AudioOutputMethod "alsa"
LogLevel 3
LogDir "{logs}"
"""


class ScreenReader:
    """Orca, the screen reader of GNOME, reading the desktop's programs over
    the AT-SPI bus of this script's session bus (see run_on_private_session_bus).

    It speaks through speech-dispatcher into a text file, a line for each
    thing said, as a listener would hear it in order. Its own log (the
    debug file) is kept beside it for looking at after a failure.

    Orca refuses to start while another Orca of the same user runs, and is
    never to be started with --replace on a shared machine: it runs here in a
    process namespace of its own, where it sees no other Orca and from which
    it takes speech-dispatcher with it when it ends.
    """

    def __init__(self, desktop):
        self.desktop = desktop
        self.home = os.path.join(desktop.tmp, "orca-home")
        self.spoken_path = os.path.join(self.home, "spoken.txt")
        self.debug_path = os.path.join(desktop.tmp, "orca-debug.out")
        self.process = None

    @staticmethod
    def missing():
        """What is missing to run a screen reader here, or None."""
        for tool in ("orca", "speech-dispatcher", "unshare"):
            if shutil.which(tool) is None:
                return f"{tool} is not installed: run scripts/install-deps --tests"
        if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_generic"):
            return "speech-dispatcher's generic module is missing: run scripts/install-deps --tests"
        return None

    def env(self):
        config = os.path.join(self.home, ".config")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return self.desktop.env({"HOME": self.home, "XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime,
                                 "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                                 "GTK_A11Y": "none", "NO_AT_BRIDGE": "1"})

    def start(self, timeout=30.0):
        """Starts Orca and waits until it has said that it is on."""
        config = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w", encoding="utf-8") as f:
            f.write(_SPEECHD_CONF.format(logs=os.path.join(self.home, "speechd-logs")))
        with open(os.path.join(config, "modules", "tofile.conf"), "w", encoding="utf-8") as f:
            f.write(_SPEECH_TO_FILE_MODULE.format(spoken=self.spoken_path))
        # No sound card: speech-dispatcher's audio output goes nowhere.
        with open(os.path.join(self.home, ".asoundrc"), "w", encoding="ascii") as f:
            f.write("pcm.!default { type null }\nctl.!default { type null }\n")
        open(self.spoken_path, "w").close()
        if self.desktop.session_bus:
            self._start_accessibility_bus(timeout)
        prefs = os.path.join(self.home, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        self.process = self.desktop._spawn(
            ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
             "orca", "--debug-file", self.debug_path, "-u", prefs],
            log="orca.log", env=self.env())

        def on():
            if self.process.poll() is not None:
                raise HarnessError("orca exited:\n" + self.desktop._log("orca.log") + self._debug_tail())
            return self.spoken()
        # It speaks once it listens to the bus, just before it starts reading events.
        wait_until(on, timeout, interval=0.2, what="orca to say that it is on")

    def _start_accessibility_bus(self, timeout):
        """The window manager's own session bus (mutter's, KWin's) starts no
        service on demand: the accessibility bus is started as a desktop
        session starts it, its launcher naming it on the root window."""
        self.desktop._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                            log="at-spi-bus.log", env=self.desktop.env())
        wait_until(lambda: "AT_SPI_BUS(STRING)" in self.desktop.xprop_root("AT_SPI_BUS"), timeout,
                   what="the accessibility bus on the root window")

    def _debug_tail(self, lines=40):
        try:
            with open(self.debug_path, "rb") as f:
                return "\n".join(f.read().decode("utf-8", errors="replace").splitlines()[-lines:])
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Everything said so far, a line for each utterance."""
        try:
            with open(self.spoken_path, "rb") as f:
                return f.read().decode("utf-8", errors="replace").splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        """A place in what has been said, for heard() and wait_heard()."""
        return len(self.spoken())

    @staticmethod
    def _plain(text):
        # The speech server is handed full-width signs as their plain forms
        # ("～" as "~", "．" as "."): compare in that form.
        return unicodedata.normalize("NFKC", text).strip()

    def heard(self, since=0):
        """What has been said since the mark, an utterance a line."""
        return [self._plain(line) for line in self.spoken()[since:]]

    def wait_heard(self, *patterns, since=0, timeout=DEFAULT_TIMEOUT):
        """Waits until utterances holding `patterns` (a text, compared in its
        plain form, or a compiled regular expression), one utterance each,
        have been said since the mark in this order, other utterances between
        them; returns what was said."""
        wanted = [p if isinstance(p, re.Pattern) else re.compile(re.escape(self._plain(p))) for p in patterns]

        def said():
            heard = self.heard(since)
            at = 0
            for pattern in wanted:
                while at < len(heard) and not pattern.search(heard[at]):
                    at += 1
                if at == len(heard):
                    return None
                at += 1
            return heard
        try:
            return wait_until(said, timeout, interval=0.1, what=f"orca to say {patterns!r}")
        except HarnessError as error:
            raise HarnessError(f"{error}; it said since the mark: {self.heard(since)!r}") from None
