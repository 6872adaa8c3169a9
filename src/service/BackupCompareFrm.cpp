#include "BackupCompareFrm.h"

#include "ui_BackupCompareFrm.h"

#include "editors/KorvelValueISelFrame.h"
#include "model/NodeClass.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"
#include "operations/BackupFile.h"
#include "operations/Dialogs.h"
#include "session/ErrorGuard.h"

#include <QPushButton>

namespace {

const QColor DifferenceColour(255, 220, 220);

// The value with its decimal point placed by integer arithmetic, so nothing is rounded away.
QString DecimalText(int32_t value, int decimals)
{
    if (decimals <= 0 || decimals > 9)
        return QString::number(value);
    const int64_t magnitude = std::abs(int64_t(value));
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return QStringLiteral("%1%2.%3")
        .arg(value < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / scale)
        .arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
}

// A value as the node's editor shows it: a selection by its text, a number with its decimals and
// the structure's unit. Value part 0 and 1 of a four-value node use the first format, 2 and 3 the
// second.
QString ValueText(const TNode &node, int part, int32_t value)
{
    if (node.Kind == nkISel) {
        const QStringList options = SelectionOptions(node);
        return value >= 0 && value < options.size() ? options.at(value) : QString::number(value);
    }
    const bool first = part < 2;
    QString text = DecimalText(value, first ? node.Decimals1 : node.Decimals2);
    const int unit = first ? node.Unit1 : node.Unit2;
    if (unit > 0 && unit < NodeUnitNames.size())
        text += QLatin1Char(' ') + NodeUnitNames.at(unit);
    return text;
}

QString ValuesText(const TNode &node, const QList<int32_t> &values, qsizetype first, int count)
{
    QStringList texts;
    for (int part = 0; part < count; ++part)
        texts << ValueText(node, part, values.at(first + part));
    return texts.join(QStringLiteral(" / "));
}

void TranslateText(QAbstractButton *button, const char *key)
{
    button->setText(Translate(QLatin1String(key), button->text()));
}

} // namespace

QList<TCompareRow> CompareRows(const TNodes &nodes, const QList<int32_t> &meter, const QList<int32_t> &file)
{
    QList<TCompareRow> rows;
    qsizetype next = 0;
    for (const auto &node : nodes) {
        if (!BackupFile::TakesPart(*node))
            continue;
        TCompareRow row;
        row.Name = node->GetDisplayText();
        row.FirstValue = next;
        row.ValueCount = BackupFile::ValueCount(*node);
        if (next + row.ValueCount > meter.size() || next + row.ValueCount > file.size())
            break;
        row.MeterText = ValuesText(*node, meter, next, row.ValueCount);
        row.FileText = ValuesText(*node, file, next, row.ValueCount);
        for (int part = 0; part < row.ValueCount; ++part)
            row.Differs = row.Differs || meter.at(next + part) != file.at(next + part);
        next += row.ValueCount;
        rows << row;
    }
    return rows;
}

TformBackupCompare::TformBackupCompare(QWidget *owner, const QString &filePath, const QList<TCompareRow> &rows)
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
            ? Translate(QStringLiteral("BCK_SAME"), QStringLiteral("The meter holds every value of the backup."))
            : FillIn(Translate(QStringLiteral("BCK_DIFFER"), QStringLiteral("%d of %d parameters differ.")),
                     {QString::number(differences), QString::number(rows.size())}));
    for (int column = 0; column < 3; ++column)
        ui->lvCompare->resizeColumnToContents(column);

    connect(ui->btnRestoreAll, &QPushButton::clicked, this, Guarded([this] { done(mrRestoreAll); }));
    connect(ui->btnRestoreTicked, &QPushButton::clicked, this, Guarded([this] { btnRestoreTickedClick(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, Guarded([this] { done(mrClose); }));
}

TformBackupCompare::~TformBackupCompare() = default;

void TformBackupCompare::btnRestoreTickedClick()
{
    if (!Chosen().contains(true)) {
        Dialogs::Information(Translate(QStringLiteral("BCK_NONE_TICKED"), QStringLiteral("No parameter is ticked.")));
        return;
    }
    done(mrRestoreTicked);
}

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
