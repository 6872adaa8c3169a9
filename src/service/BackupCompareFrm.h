#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class TNodes;
namespace Ui {
class TformBackupCompare;
}

// One saved parameter of a backup beside the meter's value, both in display form.
struct TCompareRow
{
    QString Name;
    QString MeterText;
    QString FileText;
    bool Differs = false;
    qsizetype FirstValue = 0; // its first value in the backup's value list
    int ValueCount = 1;
};

// The saved parameters of the structure, meter beside file; both lists hold the values in the
// backup's order.
QList<TCompareRow> CompareRows(const TNodes &nodes, const QList<int32_t> &meter, const QList<int32_t> &file);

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
