#pragma once

#include "operations/ServiceJournal.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TformHistory;
}

// The journal of the meter the service window serves: every change made to it, newest first, with
// its session, user, old and new values and outcome; filtered by session and by parameter, copied
// or saved as CSV. Lines of the file that cannot be read are named, never dropped in silence.
class TformHistory : public QDialog
{
    Q_OBJECT
public:
    TformHistory(QWidget *owner, const TServiceJournal &journal);
    ~TformHistory() override;

    void btnCopyClick();
    void btnSaveCsvClick();

private:
    void fill();

    std::unique_ptr<Ui::TformHistory> ui;
    const TServiceJournal &m_journal;
    QList<TJournalEntry> m_entries;
    QList<TJournalEntry> m_shown;
};
