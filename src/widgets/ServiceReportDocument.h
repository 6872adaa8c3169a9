#pragma once

#include "operations/ServiceReport.h"

#include <QString>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// The service report on paper: the identification, the parameters by folder, the calibration
// points, the changes of the session old -> new, and lines to sign. Every value stands in a table
// cell that wraps a long text rather than cut it or run into its neighbour; the pages are numbered.
// Captions come from the dictionary (translated) or stay English (Lunor).
namespace ServiceReportDocument {

std::unique_ptr<QTextDocument> Build(const ServiceReport::TContent &content, bool translated);
// Prints on the device at its page size.
void Print(const ServiceReport::TContent &content, bool translated, QPagedPaintDevice &device);
// A PDF file at the page size of the user's locale (Letter where the measures are American, A4
// elsewhere), written whole or not at all; empty on success, otherwise why not.
QString WritePdf(const ServiceReport::TContent &content, bool translated, const QString &path);

} // namespace ServiceReportDocument
