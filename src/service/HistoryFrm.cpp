/*
 * Shows the journal file of one meter as a table and exports it. The constructor reads the file
 * once into m_entries; fill() then derives m_shown from it whenever the session or the parameter
 * text changes, and rebuilds the rows. Copying and saving work from m_shown, so they give what the
 * filter lets through. The journal is held by reference and has to outlive the dialog.
 */
#include "HistoryFrm.h"

#include "ui_HistoryFrm.h"

#include "model/Errors.h"
#include "operations/AtomicFile.h"
#include "operations/Dialogs.h"
#include "widgets/ErrorGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>

namespace {
constexpr int AllSessions = 0;
}

TformHistory::TformHistory(QWidget *owner, const TServiceJournal &journal)
    : QDialog(owner), ui(std::make_unique<Ui::TformHistory>()), m_journal(journal)
{
    ui->setupUi(this);
    ui->lvHistory->setHeaderLabels(ServiceJournal::Columns());
    // Read only here: entries added to the file while the dialog is open do not appear in it.
    const ServiceJournal::TRead read = ServiceJournal::ReadFile(journal.Path());
    m_entries = read.Entries;
    ui->lblHistoryMeter->setText(QDir::toNativeSeparators(journal.Path()));

    // This session first, then the others newest first.
    ui->cbSession->addItem(QStringLiteral("All sessions"));
    // The session goes into the item's data, where fill() reads it. "All sessions" carries no data
    // and so passes an empty session to the filter.
    ui->cbSession->addItem(QStringLiteral("This session (%1)").arg(journal.Session()), journal.Session());
    QStringList sessions;
    // Walking from the end and skipping names already listed places each session by its last
    // entry: entries of A, B, A give A, then B.
    for (auto entry = m_entries.crbegin(); entry != m_entries.crend(); ++entry) {
        if (entry->Session != journal.Session() && !sessions.contains(entry->Session))
            sessions << entry->Session;
    }
    for (const QString &session : std::as_const(sessions))
        ui->cbSession->addItem(session, session);

    QStringList status;
    if (!read.Error.isEmpty())
        status << read.Error;
    if (!read.DamagedLines.isEmpty()) {
        QStringList numbers;
        for (const int line : read.DamagedLines)
            numbers << QString::number(line);
        status << QStringLiteral("%1 line(s) of the journal could not be read and are not shown: %2")
                      .arg(read.DamagedLines.size())
                      .arg(numbers.join(QStringLiteral(", ")));
    }
    ui->lblHistoryStatus->setText(status.join(QLatin1Char('\n')));
    ui->lblHistoryStatus->setVisible(!status.isEmpty());

    // Connected only after the list is filled, as adding the first item already changes the
    // current index and would run fill() too early.
    connect(ui->cbSession, &QComboBox::currentIndexChanged, this, Guarded([this] { fill(); }));
    connect(ui->edtParameter, &QLineEdit::textChanged, this, Guarded([this] { fill(); }));
    connect(ui->btnCopy, &QPushButton::clicked, this, Guarded([this] { btnCopyClick(); }));
    connect(ui->btnSaveCsv, &QPushButton::clicked, this, Guarded([this] { btnSaveCsvClick(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    ui->cbSession->setCurrentIndex(AllSessions);
    // The explicit call is needed: index 0 has been current since the first addItem, so setting it
    // again emits no signal.
    fill();
}

TformHistory::~TformHistory() = default;

void TformHistory::fill()
{
    // Row i of the table is m_shown at i. btnCopyClick relies on this, so the rows must not be
    // sorted or removed on their own.
    m_shown = ServiceJournal::Filtered(m_entries, ui->cbSession->currentData().toString(),
                                       ui->edtParameter->text());
    QList<QTreeWidgetItem *> items;
    for (const TJournalEntry &entry : std::as_const(m_shown))
        items << new QTreeWidgetItem(ServiceJournal::Texts(entry));
    ui->lvHistory->clear();
    ui->lvHistory->addTopLevelItems(items);
    for (int column = 0; column < ui->lvHistory->columnCount(); ++column)
        ui->lvHistory->resizeColumnToContents(column);
    ui->btnCopy->setEnabled(!m_shown.isEmpty());
    ui->btnSaveCsv->setEnabled(!m_shown.isEmpty());
}

// The selected rows, or all rows shown when none is selected, as text a spreadsheet takes.
void TformHistory::btnCopyClick()
{
    QList<TJournalEntry> copied;
    for (int i = 0; i < ui->lvHistory->topLevelItemCount(); ++i) {
        if (ui->lvHistory->topLevelItem(i)->isSelected())
            copied << m_shown.at(i);
    }
    // CsvText returns UTF-8 bytes, which are decoded for the clipboard but go to the file
    // unchanged in btnSaveCsvClick.
    QApplication::clipboard()->setText(
        QString::fromUtf8(ServiceJournal::CsvText(copied.isEmpty() ? m_shown : copied)));
}

void TformHistory::btnSaveCsvClick()
{
    TFileChoice choice;
    choice.Caption = QStringLiteral("Save the history");
    choice.FileName = QFileInfo(m_journal.Path()).completeBaseName() + QStringLiteral(".csv");
    choice.Folder = QFileInfo(m_journal.Path()).absolutePath();
    choice.Filter = QStringLiteral("CSV files|*.csv|All files|*.*");
    choice.DefaultSuffix = QStringLiteral("csv");
    const QString path = Dialogs::SaveFile(choice);
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    // Saves every row shown; the selection matters only for copying.
    const QString error = WriteFileAtomically(path, ServiceJournal::CsvText(m_shown));
    if (!error.isEmpty())
        throw EToolError(error);
}
