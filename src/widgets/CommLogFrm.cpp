/*
 * Shows the communication log in a single shared window and manages the lifetime of both.
 * TCommunicationLogScope creates the log and installs it as frame observer; from then on
 * ShowCommunicationLog can open the window or bring it forward. The window reads the log through a
 * filter proxy, so counting, copying and saving work on the filtered rows, while pause and clear
 * act on the log itself.
 */
#include "CommLogFrm.h"

#include "ui_CommLogFrm.h"

#include "CommunicationLog.h"
#include "ErrorGuard.h"
#include "operations/AtomicFile.h"
#include "operations/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <memory>

namespace {
// Null until a TCommunicationLogScope creates the log, and again once that scope ends.
std::unique_ptr<TCommunicationLog> &programLog()
{
    static std::unique_ptr<TCommunicationLog> log;
    return log;
}

// The QPointer turns null when the window is deleted, so a stale pointer is never shown.
QPointer<TformCommLog> &logWindow()
{
    static QPointer<TformCommLog> window;
    return window;
}
} // namespace

TformCommLog::TformCommLog(TCommunicationLog &log, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TformCommLog>()), m_log(log),
      m_filter(new QSortFilterProxyModel(this))
{
    ui->setupUi(this);
    m_filter->setSourceModel(&m_log);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->lvLog->setModel(m_filter);
    ui->lvLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Set before toggled is connected, so taking over the log's state doesn't run btnPauseClick.
    ui->btnPause->setChecked(m_log.Paused());
    connect(ui->edtFilter, &QLineEdit::textChanged, this, Guarded([this] { edtFilterChange(); }));
    connect(ui->btnPause, &QPushButton::toggled, this, [this](bool paused) { btnPauseClick(paused); });
    connect(ui->btnClear, &QPushButton::clicked, this, Guarded([this] { btnClearClick(); }));
    connect(ui->btnCopy, &QPushButton::clicked, this, Guarded([this] { btnCopyClick(); }));
    connect(ui->btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    // Listening to the proxy, not the log, also catches rows that come or go because the filter
    // text changed.
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &TformCommLog::rowsChanged);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &TformCommLog::rowsChanged);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &TformCommLog::rowsChanged);
    // The newest lines stay in sight unless the user scrolled back to read.
    connect(ui->lvLog->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_followEnd = value == ui->lvLog->verticalScrollBar()->maximum(); });
    // Counts and scrolls to the lines that were logged before the window was opened.
    rowsChanged();
}

TformCommLog::~TformCommLog() = default;

void TformCommLog::edtFilterChange()
{
    // A fixed string matches characters such as "." and "*" literally; an empty one lets every
    // line through.
    m_filter->setFilterFixedString(ui->edtFilter->text());
}

void TformCommLog::btnPauseClick(bool paused)
{
    m_log.SetPaused(paused);
    ui->btnPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void TformCommLog::btnClearClick()
{
    m_log.Clear();
}

// Rows are taken from the proxy in the order shown, each ended by a newline. When nothing is
// selected, selectedOnly falls back to all shown rows, so Copy then takes the whole filtered list.
QString TformCommLog::shownText(bool selectedOnly) const
{
    QList<int> rows;
    if (selectedOnly) {
        for (const QModelIndex &index : ui->lvLog->selectionModel()->selectedRows())
            rows << index.row();
        // The selection need not come in list order: rows 7, 2, 5 are copied as 2, 5, 7.
        std::sort(rows.begin(), rows.end());
    }
    if (rows.isEmpty())
        for (int row = 0; row < m_filter->rowCount(); ++row)
            rows << row;
    QString text;
    for (const int row : std::as_const(rows))
        text += m_filter->index(row, 0).data().toString() + QLatin1Char('\n');
    return text;
}

void TformCommLog::btnCopyClick()
{
    QApplication::clipboard()->setText(shownText(true));
}

void TformCommLog::btnSaveClick()
{
    TFileChoice choice;
    choice.Caption = QStringLiteral("Save the communication log");
    choice.Folder = QDir::homePath();
    choice.FileName = QStringLiteral("communication.log");
    choice.Filter = QStringLiteral("Text files|*.log;*.txt|All files|*.*");
    choice.DefaultSuffix = QStringLiteral("log");
    const QString path = Dialogs::SaveFile(choice);
    if (path.isEmpty())
        return;
    // Saves all filtered rows and ignores the selection.
    const QString error = WriteFileAtomically(path, shownText(false).toUtf8());
    if (!error.isEmpty())
        Dialogs::Error(error);
}

void TformCommLog::rowsChanged()
{
    // The first number is what passes the filter, the second what the log holds, for example "12
    // of 300 lines".
    ui->lblCount->setText(QStringLiteral("%1 of %2 lines").arg(m_filter->rowCount()).arg(m_log.rowCount()));
    if (m_followEnd)
        ui->lvLog->scrollToBottom();
}

TCommunicationLogScope::TCommunicationLogScope()
{
    programLog() = std::make_unique<TCommunicationLog>();
    TFrameObserver::Install(programLog().get());
}

TCommunicationLogScope::~TCommunicationLogScope()
{
    // The order matters: first no more frames may reach the log, then the window goes because it
    // refers to the log, and the log goes last.
    TFrameObserver::Install(nullptr);
    delete logWindow();
    programLog().reset();
}

void ShowCommunicationLog()
{
    if (!programLog())
        return;
    // Created without a parent, so it outlives the window from which it was opened; the scope
    // deletes it.
    if (!logWindow())
        logWindow() = new TformCommLog(*programLog());
    logWindow()->show();
    logWindow()->raise();
    logWindow()->activateWindow();
}

void AddCommunicationLogShortcut(QWidget *window)
{
    // Owned by the given window, and active whichever of its widgets has the focus.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [] { ShowCommunicationLog(); });
}
