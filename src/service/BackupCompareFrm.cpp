/*
 * Lists a backup's parameters beside the meter's values, with the differing ones ticked, bold and
 * coloured, and closes with the user's choice as the dialog's result. The caller then asks Chosen,
 * which combines that result with the ticks, so the dialog has to live until it was asked. Tree
 * items and m_rows are matched by position.
 */
#include "BackupCompareFrm.h"

#include "ui_BackupCompareFrm.h"

#include "model/NodeClass.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"
#include "operations/BackupFile.h"
#include "operations/Dialogs.h"
#include "widgets/ErrorGuard.h"

#include <QPushButton>

namespace {

const QColor DifferenceColour(255, 220, 220);

void TranslateText(QAbstractButton *button, const char *key)
{
    button->setText(Translate(QLatin1String(key), button->text()));
}

} // namespace

TformBackupCompare::TformBackupCompare(QWidget *owner, const QString &filePath,
                                       const QList<TCompareRow> &rows)
    : QDialog(owner), ui(std::make_unique<Ui::TformBackupCompare>()), m_rows(rows)
{
    ui->setupUi(this);
    setWindowTitle(Translate(QStringLiteral("BCK_COMPARE"), windowTitle()));
    QTreeWidgetItem *header = ui->lvCompare->headerItem();
    header->setText(0, Translate(QStringLiteral("BCK_PARAMETER"), header->text(0)));
    header->setText(1, Translate(QStringLiteral("BCK_METER"), header->text(1)));
    header->setText(2, Translate(QStringLiteral("BCK_FILE"), header->text(2)));
    TranslateText(ui->btnRestoreAll, "BCK_RESTORE_ALL");
    TranslateText(ui->btnRestoreTicked, "BCK_RESTORE_TICKED");
    TranslateText(ui->btnClose, "BCK_CLOSE");
    ui->lblCompareFile->setText(filePath);

    int differences = 0;
    for (const TCompareRow &row : rows) {
        // Items are added in the order of the rows, and Chosen finds them by that index: sorting
        // the tree or adding other top-level items would assign ticks to the wrong parameters.
        auto *item = new QTreeWidgetItem(ui->lvCompare, {row.Name, row.MeterText, row.FileText});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.Differs ? Qt::Checked : Qt::Unchecked);
        if (!row.Differs)
            continue;
        ++differences;
        QFont bold = item->font(0);
        bold.setBold(true);
        for (int column = 0; column < 3; ++column) {
            item->setFont(column, bold);
            item->setBackground(column, DifferenceColour);
        }
    }
    ui->lblCompareSummary->setText(
        differences == 0
            ? Translate(QStringLiteral("BCK_SAME"),
                        QStringLiteral("The meter holds every value of the backup."))
            : FillIn(Translate(QStringLiteral("BCK_DIFFER"), QStringLiteral("%d of %d parameters differ.")),
                     {QString::number(differences), QString::number(rows.size())}));
    for (int column = 0; column < 3; ++column)
        ui->lvCompare->resizeColumnToContents(column);

    // Escape gives 0 as a QDialog result, the same as mrClose.
    connect(ui->btnRestoreAll, &QPushButton::clicked, this, Guarded([this] { done(mrRestoreAll); }));
    connect(ui->btnRestoreTicked, &QPushButton::clicked, this, Guarded([this] { btnRestoreTickedClick(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, Guarded([this] { done(mrClose); }));
}

// Defined here, where the Ui class is complete; the header only declares it, and unique_ptr could
// not delete it there.
TformBackupCompare::~TformBackupCompare() = default;

void TformBackupCompare::btnRestoreTickedClick()
{
    // No result is set yet at this point, so Chosen goes by the ticks.
    if (!Chosen().contains(true)) {
        Dialogs::Information(
            Translate(QStringLiteral("BCK_NONE_TICKED"), QStringLiteral("No parameter is ticked.")));
        return;
    }
    done(mrRestoreTicked);
}

// Spreads a tick per parameter over the parameter's values, in row order. With ValueCount 1, 4 and
// 1 and the second row ticked, the list is false, four times true, false.
QList<bool> TformBackupCompare::Chosen() const
{
    QList<bool> chosen;
    const bool all = result() == mrRestoreAll;
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool ticked = all || ui->lvCompare->topLevelItem(i)->checkState(0) == Qt::Checked;
        for (int part = 0; part < m_rows.at(i).ValueCount; ++part)
            chosen << ticked;
    }
    return chosen;
}
