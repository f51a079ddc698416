#include "ui/CaptionForm.h"

#include "ui/Twips.h"

#include <QStyle>

namespace skrivo {

namespace {

constexpr int ClientWidth = 3744;
constexpr int ClientHeight = 60;

} // namespace

CaptionForm::CaptionForm() {
    setObjectName(QStringLiteral("CaptionForm"));
    setWindowTitle(QStringLiteral("CaptionForm"));
    resize(Px(ClientWidth), Px(ClientHeight));
}

std::int32_t MeasureCaptionHeight() {
    CaptionForm form;
    form.resize(form.width(), 0);
    const int outer = form.frameGeometry().height();
    if (outer > form.height()) {
        return ToTwips(outer);
    }
    // A window that was never mapped has no frame yet (and under offscreen it never has one):
    // the style's title bar and the frame above and below it stand in for the window manager's.
    const QStyle* style = form.style();
    const int titleBar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form);
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &form);
    return ToTwips(titleBar + 2 * border);
}

} // namespace skrivo
