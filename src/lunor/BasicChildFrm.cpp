#include "BasicChildFrm.h"

#include "ui_BasicChildFrm.h"

#include "MainFrm.h"
#include "widgets/ErrorGuard.h"

#include <QAction>
#include <QMdiSubWindow>

TformBasicChild::TformBasicChild(TformMain &main, const QString &title)
    : m_main(main), ui(std::make_unique<Ui::TformBasicChild>())
{
    ui->setupUi(this);
    QPalette palette = ui->pnlTitle->palette();
    palette.setColor(QPalette::Window, QColor(7, 69, 114));
    palette.setColor(QPalette::WindowText, QColor(192, 192, 192));
    ui->pnlTitle->setPalette(palette);
    SetTitle(title);
}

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
    m_menu.append(action);
}

void TformBasicChild::AddLevelItems()
{
    for (const TLevelItem &item : LevelItems()) {
        auto *action = new QAction(item.Caption, this);
        action->setObjectName(item.Name);
        const TStatLevel level = item.Level;
        connect(action, &QAction::triggered, this,
                Guarded([this, level] { m_main.miMonthDayHourFiveClick(level); }));
        AddMenuAction(action);
    }
    auto *options = new QAction(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("Options"));
    options->setEnabled(false);
    AddMenuAction(options);
}
