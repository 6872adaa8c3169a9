/*
 * Gives an MDI child its title panel and the list of actions that it lends to the main window's
 * menu bar. The level actions do no work themselves: they emit LevelChosen with their level, and
 * whoever holds the child connects that signal.
 */
#include "BasicChildFrm.h"

#include "ui_BasicChildFrm.h"

#include "widgets/ErrorGuard.h"

#include <QAction>
#include <QMdiSubWindow>

const QList<TLevelItem> &LevelItems()
{
    static const QList<TLevelItem> items = {
        {QStringLiteral("miMonth"), QStringLiteral("Month"), TStatLevel::Month},
        {QStringLiteral("miDay"), QStringLiteral("Day"), TStatLevel::Day},
        {QStringLiteral("miHour"), QStringLiteral("Hour"), TStatLevel::Hour},
        {QStringLiteral("miFiveMin"), QStringLiteral("5 Min"), TStatLevel::FiveMinutes}};
    return items;
}

TformBasicChild::TformBasicChild(const QString &title, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TformBasicChild>())
{
    ui->setupUi(this);
    QPalette palette = ui->pnlTitle->palette();
    palette.setColor(QPalette::Window, QColor(7, 69, 114));
    palette.setColor(QPalette::WindowText, QColor(192, 192, 192));
    ui->pnlTitle->setPalette(palette);
    SetTitle(title);
}

// Defined here because freeing ui needs the complete Ui type, which only this file includes.
TformBasicChild::~TformBasicChild() = default;

QString TformBasicChild::Title() const
{
    return ui->pnlTitle->text();
}

void TformBasicChild::SetTitle(const QString &title)
{
    ui->pnlTitle->setText(title);
    setWindowTitle(title);
}

void TformBasicChild::CloseChild()
{
    // Inside an MDI area the parent is the frame, and closing that takes the child along. Without
    // a frame the widget closes itself.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

QWidget *TformBasicChild::ClientArea() const
{
    return ui->pnlChild;
}

void TformBasicChild::AddMenuAction(QAction *action)
{
    // The list only refers to the action; AddLevelItems makes this child the parent of its own.
    m_menu.append(action);
}

void TformBasicChild::AddLevelItems()
{
    for (const TLevelItem &item : LevelItems()) {
        auto *action = new QAction(item.Caption, this);
        action->setObjectName(item.Name);
        const TStatLevel level = item.Level;
        connect(action, &QAction::triggered, this,
                [this, level] { Q_EMIT LevelChosen(level); });
        AddMenuAction(action);
    }
    auto *options = new QAction(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("Options"));
    options->setEnabled(false);
    AddMenuAction(options);
}
