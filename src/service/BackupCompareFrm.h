#pragma once

#include "operations/BackupCompare.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

namespace Ui {
class TformBackupCompare;
}

// Shows a backup beside the meter, differences marked and ticked, and lets the user restore all
// values or the ticked parameters.
class TformBackupCompare : public QDialog
{
    Q_OBJECT
public:
    enum TModalResult : int
    {
        mrClose = 0,
        mrRestoreAll = 1,
        mrRestoreTicked = 2
    };

    TformBackupCompare(QWidget *owner, const QString &filePath, const QList<TCompareRow> &rows);
    ~TformBackupCompare() override;

    // Per value of the backup, whether it is to be written: every value after "Restore all",
    // those of the ticked parameters after "Restore ticked".
    QList<bool> Chosen() const;

private:
    void btnRestoreTickedClick();

    std::unique_ptr<Ui::TformBackupCompare> ui;
    QList<TCompareRow> m_rows;
};
