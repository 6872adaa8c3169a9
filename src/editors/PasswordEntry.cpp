#include "PasswordEntry.h"

#include "PassForm.h"
#include "link/MyCommunicationClass.h"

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
    style->setParent(&entry);
    entry.setStyle(style);
}

std::optional<bool> SubmitPassword(TMyCommunication &link, int address, const QString &typed,
                                   const TRetryLoop &retry)
{
    const int32_t number = PasswordNumber(typed);
    if (!retry([&] { return link.WriteInteger(address, number); }))
        return std::nullopt;
    int32_t answer = 0;
    return retry([&] { return link.ReadInteger(address, answer); }) && answer == 1;
}
