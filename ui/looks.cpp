// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/looks.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>

#include <set>

namespace tarvokia {

namespace {

QPalette makeClassicPalette() {
    const QColor face(0xF0, 0xF0, 0xF0); // the button face
    const QColor black(0x00, 0x00, 0x00);
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor grey(0x6D, 0x6D, 0x6D); // the text of what cannot be used
    struct Role {
        QPalette::ColorRole role;
        QColor normal;
        QColor disabled;
    };
    const Role roles[] = {
        {QPalette::Window, face, face},
        {QPalette::WindowText, black, grey},
        {QPalette::Base, white, face},
        {QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7), face},
        {QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1), QColor(0xFF, 0xFF, 0xE1)},
        {QPalette::ToolTipText, black, black},
        {QPalette::PlaceholderText, grey, grey},
        {QPalette::Text, black, grey},
        {QPalette::Button, face, face},
        {QPalette::ButtonText, black, grey},
        {QPalette::BrightText, white, white},
        {QPalette::Light, white, white},
        {QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3), QColor(0xE3, 0xE3, 0xE3)},
        {QPalette::Mid, QColor(0xA0, 0xA0, 0xA0), QColor(0xA0, 0xA0, 0xA0)},
        {QPalette::Dark, QColor(0xA0, 0xA0, 0xA0), QColor(0xA0, 0xA0, 0xA0)},
        {QPalette::Shadow, QColor(0x69, 0x69, 0x69), QColor(0x69, 0x69, 0x69)},
        {QPalette::Highlight, QColor(0x00, 0x78, 0xD7), QColor(0xCC, 0xCC, 0xCC)},
        {QPalette::HighlightedText, white, grey},
        {QPalette::Link, QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0xFF)},
        {QPalette::LinkVisited, QColor(0x80, 0x00, 0x80), QColor(0x80, 0x00, 0x80)},
    };
    QPalette p;
    for (const Role& r : roles) {
        p.setColor(QPalette::Active, r.role, r.normal);
        p.setColor(QPalette::Inactive, r.role, r.normal);
        p.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return p;
}

} // namespace

const QPalette& classicPalette() {
    static const QPalette p = makeClassicPalette();
    return p;
}

void useClassicColours(QWidget* window) {
    const QPalette& p = classicPalette();
    // The window takes it as the palette of its class, set once, and the
    // widgets in it inherit that very palette. The style keeps what it has
    // drawn by palette: a palette made afresh for each new save-slot dialog
    // would have it draw and keep everything again, each time.
    static std::set<QByteArray> classes;
    const QByteArray name = window->metaObject()->className();
    if (classes.insert(name).second) {
        QPalette natural = p;
        natural.setResolveMask(0); // what the class starts with, set by nobody
        QApplication::setPalette(natural, name.constData());
    }
    // Menus open as windows of their own, which would take the desktop's
    // colours.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isWindow() && !w->testAttribute(Qt::WA_SetPalette))
            w->setPalette(p);
}

namespace {

// The caption starts a little in from the frame's left edge, and the line
// leaves a gap on either side of it.
constexpr int captionIndent = 6;
constexpr int captionGap = 2;
constexpr int borderWidth = 2;

class FrameStyle : public QProxyStyle {
  public:
    FrameStyle() : QProxyStyle(QApplication::style()->name()) {}

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box)
            return QProxyStyle::subControlRect(cc, opt, sc, w);
        const QRect r = opt->rect;
        const int textHeight = opt->fontMetrics.height();
        switch (sc) {
        case SC_GroupBoxFrame:
            return r.adjusted(0, textHeight / 2, 0, 0);
        case SC_GroupBoxLabel: {
            if (box->text.isEmpty())
                return {};
            const QRect text = proxy()->itemTextRect(opt->fontMetrics, QRect(),
                                                     Qt::TextShowMnemonic, true, box->text);
            return QRect(r.left() + captionIndent, r.top(), text.width() + 2 * captionGap,
                         textHeight) &
                   r;
        }
        case SC_GroupBoxContents:
            return r.adjusted(borderWidth, textHeight, -borderWidth, -borderWidth);
        default:
            return {};
        }
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        const QRect frame = subControlRect(cc, opt, SC_GroupBoxFrame, w);
        const QRect caption = subControlRect(cc, opt, SC_GroupBoxLabel, w);
        // An etched border: a shadow line with a light line just inside and
        // below it, broken where the caption sits.
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setClipRegion(QRegion(opt->rect).subtracted(caption));
        p->setPen(opt->palette.color(QPalette::Light));
        p->drawRect(frame.adjusted(1, 1, -1, -1));
        p->setPen(opt->palette.color(QPalette::Dark));
        p->drawRect(frame.adjusted(0, 0, -2, -2));
        p->restore();
        proxy()->drawItemText(p, caption.adjusted(captionGap, 0, -captionGap, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, opt->palette,
                              opt->state & State_Enabled, box->text, QPalette::WindowText);
    }
};

} // namespace

QStyle* frameStyle() {
    // One for the whole program; it goes with the application.
    static QPointer<FrameStyle> style;
    if (!style) {
        style = new FrameStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void useClassicFrame(QGroupBox* frame) {
    frame->setStyle(frameStyle());
}

} // namespace tarvokia
