#include "FormFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QWidget>

namespace {

// The IPA faces cut down to the characters of our own texts (made by
// scripts/make-font-subsets at build time). A full face is about 2 MB of
// memory once drawn from; the three cut ones are under 500 KB together.
// They are read in place from the program's image; text outside them (a
// command-line message, a file name) falls back to the full faces named
// after them.
void addOwnFaces()
{
    static const bool added = [] {
        for (const char* name : {":/faces/TapbellGothic.ttf", ":/faces/TapbellPGothic.ttf",
                                 ":/faces/TapbellPMincho.ttf"}) {
            const QResource face(QString::fromLatin1(name));
            if (face.isValid() && face.compressionAlgorithm() == QResource::NoCompression)
                QFontDatabase::addApplicationFontFromData(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(face.data()), qsizetype(face.size())));
        }
        return true;
    }();
    Q_UNUSED(added);
}

QStringList familiesOf(const QString& face)
{
    if (face == QLatin1String("fixed"))
        return {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Tapbell Gothic"), QStringLiteral("IPAGothic")};
    if (face == QLatin1String("serif"))
        return {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("Tapbell PMincho"), QStringLiteral("IPAPMincho")};
    // One face for the Western Arial, MS Sans Serif and System, which carry
    // Latin text only. Nimbus Sans keeps Arial's widths, so a line sized for
    // Arial still fits; the far wider DejaVu Sans is the last resort.
    if (face == QLatin1String("sans"))
        return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                QStringLiteral("DejaVu Sans")};
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Tapbell PGothic"), QStringLiteral("IPAPGothic")};
}

}  // namespace

void ApplyFormFonts(QWidget* form, const char* defaultFace, int defaultPixelSize)
{
    addOwnFaces();
    QFont base = form->font();
    base.setFamilies(familiesOf(QLatin1String(defaultFace)));
    base.setPixelSize(defaultPixelSize);
    form->setFont(base);

    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        const QVariant pixelSize = control->property("fontPixelSize");
        const QVariant face = control->property("fontFace");
        if (!pixelSize.isValid() && !face.isValid())
            continue;
        QFont font = control->font();
        if (pixelSize.isValid())
            font.setPixelSize(pixelSize.toInt());
        if (face.isValid())
            font.setFamilies(familiesOf(face.toString()));
        control->setFont(font);
    }
}
