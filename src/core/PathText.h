#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A Linux file name is bytes, and a file written on another system may name
// its sound in Shift-JIS or Latin-1. These two functions carry such names
// through a QString without losing a byte: valid UTF-8 decodes as usual, so
// the name shows as well as it can, and each byte of an invalid sequence
// becomes the lone low surrogate U+DC80 + (byte - 0x80), which the encoder
// turns back into that byte. PathToBytes(PathFromBytes(b)) == b for any b.
//
// Inline, because the sound player (which does not link the core library)
// opens files by these bytes too.

namespace PathTextDetail {

constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;

inline bool isContinuation(uchar byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at`, or 0 when there is none:
// no overlong forms, no encoded surrogates, nothing past U+10FFFF.
inline qsizetype validSequenceLength(QByteArrayView bytes, qsizetype at)
{
    const uchar lead = uchar(bytes[at]);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar secondLow = 0x80;
    uchar secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    const uchar second = uchar(bytes[at + 1]);
    if (second < secondLow || second > secondHigh)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!isContinuation(uchar(bytes[at + i])))
            return 0;
    }
    return length;
}

inline void appendUtf8(QByteArray& bytes, char32_t code)
{
    if (code < 0x80) {
        bytes.append(char(code));
    } else if (code < 0x800) {
        bytes.append(char(0xC0 | (code >> 6)));
        bytes.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        bytes.append(char(0xE0 | (code >> 12)));
        bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
        bytes.append(char(0x80 | (code & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (code >> 18)));
        bytes.append(char(0x80 | ((code >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
        bytes.append(char(0x80 | (code & 0x3F)));
    }
}

}  // namespace PathTextDetail

inline QString PathFromBytes(QByteArrayView bytes)
{
    using namespace PathTextDetail;
    QString text;
    text.reserve(bytes.size());
    qsizetype runStart = 0;  // the valid UTF-8 not yet decoded begins here
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = validSequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text.append(QString::fromUtf8(bytes.sliced(runStart, at - runStart)));
        text.append(QChar(char16_t(FirstEscape + (uchar(bytes[at]) - 0x80))));
        runStart = ++at;
    }
    text.append(QString::fromUtf8(bytes.sliced(runStart)));
    return text;
}

// A lone surrogate outside the escapes cannot come from PathFromBytes and
// names no byte; it is written as U+FFFD.
inline QByteArray PathToBytes(QStringView text)
{
    using namespace PathTextDetail;
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= FirstEscape && unit <= LastEscape) {
            bytes.append(char(0x80 + (unit - FirstEscape)));
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}
