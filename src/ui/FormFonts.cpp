#include "FormFonts.h"

#include <QFont>
#include <QWidget>

namespace {

QStringList familiesOf(const QString& face)
{
    if (face == QLatin1String("fixed"))
        return {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")};
    if (face == QLatin1String("serif"))
        return {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")};
    // One face for the Western Arial, MS Sans Serif and System, which carry
    // Latin text only. Nimbus Sans keeps Arial's widths, so a line sized for
    // Arial still fits; the far wider DejaVu Sans is the last resort.
    if (face == QLatin1String("sans"))
        return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                QStringLiteral("DejaVu Sans")};
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")};
}

}  // namespace

void ApplyFormFonts(QWidget* form, const char* defaultFace, int defaultPixelSize)
{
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
