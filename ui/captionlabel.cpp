// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/captionlabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyle>

#include <utility>

namespace tarvokia {

namespace {

// What assistive technology reads of a label: its whole caption, even where
// part of it is cut, and nothing at all when it is empty (Qt would name an
// empty label after the frame it lies in).
class CaptionAccessible : public QAccessibleWidget {
  public:
    explicit CaptionAccessible(CaptionLabel* l) : QAccessibleWidget(l, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* l = static_cast<const CaptionLabel*>(widget());
        switch (t) {
        case QAccessible::Name:
            if (!l->accessibleName().isEmpty())
                return l->accessibleName();
            if (l->spokenAs().isEmpty())
                return l->text();
            return l->text().isEmpty() ? l->spokenAs()
                                       : l->spokenAs() + QLatin1Char(' ') + l->text();
        case QAccessible::Description:
            // Not the tooltip, which only repeats the caption.
            return l->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* captionAccessible(const QString& key, QObject* o) {
    if (key == QLatin1String(CaptionLabel::staticMetaObject.className()))
        if (auto* l = qobject_cast<CaptionLabel*>(o))
            return new CaptionAccessible(l);
    return nullptr;
}

// The whole caption as a tooltip, wrapped where it is longer than a line
// and with every space kept.
QString wholeText(const QString& caption) {
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + caption.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

CaptionLabel::CaptionLabel(QWidget* parent, QRect r, Style style, const QString& caption)
    : QLabel(parent), style_(std::move(style)), base_(r.size()) {
    static const bool factory = (QAccessible::installFactory(captionAccessible), true);
    (void)factory;

    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignTop | (style_.centred ? Qt::AlignHCenter : Qt::AlignLeft));
    if (style_.colour.isValid()) {
        QPalette p; // only the text's colour; the rest comes from the window
        p.setColor(QPalette::WindowText, style_.colour);
        setPalette(p);
    }
    if (style_.font)
        setFont(*style_.font);
    // An opaque label is filled with the colour of what it lies on, so that
    // nothing under it mixes with its letters.
    setAutoFillBackground(!style_.transparent);
    setGeometry(r);
    setCaption(caption);
}

void CaptionLabel::setCaption(const QString& text) {
    setText(text);
    fit();
    if (!what_.isEmpty()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

void CaptionLabel::setSpokenAs(const QString& what) {
    what_ = what;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

void CaptionLabel::fit() {
    if (style_.autoSize) {
        const QSize hint = sizeHint();
        const QSize want(qMax(base_.width(), hint.width()), qMax(base_.height(), hint.height()));
        if (want != size())
            resize(want);
    }

    // What shows: the label's box inside the border of what it lies on, up
    // to the first label laid out after it that lies across its line.
    QRect shown = rect();
    if (const QWidget* under = parentWidget()) {
        shown &= under->contentsRect().translated(-pos());
        bool later = false;
        for (const QObject* o : under->children()) {
            if (o == this) {
                later = true;
                continue;
            }
            const auto* l = qobject_cast<const CaptionLabel*>(o);
            if (!later || !l || l->isHidden())
                continue;
            const QRect over = l->geometry().translated(-pos());
            if (over.left() > 0 && over.intersects(shown))
                shown.setRight(over.left() - 1);
        }
    }
    const QRect needed = style()->itemTextRect(fontMetrics(), contentsRect(),
                                               static_cast<int>(alignment().toInt()), true, text());
    cut_ = !text().isEmpty() && !shown.contains(needed);

    if (shown != shown_) {
        shown_ = shown;
        if (shown == rect())
            clearMask();
        else
            setMask(shown);
    }
    const QString tip = cut_ ? wholeText(text()) : QString();
    if (tip != toolTip())
        setToolTip(tip);
}

} // namespace tarvokia
