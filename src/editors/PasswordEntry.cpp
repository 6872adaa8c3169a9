/*
 * Limits a line edit's length and masks its text through a proxy style that overrides one hint.
 */
#include "PasswordEntry.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace {
class TAsteriskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

void SetupPasswordEntry(QLineEdit &entry, int maxLength)
{
    entry.setMaxLength(maxLength);
    entry.setEchoMode(QLineEdit::Password);
    auto *style = new TAsteriskStyle;
    // setStyle takes no ownership, so the entry is made the style's parent and frees it.
    style->setParent(&entry);
    entry.setStyle(style);
}
