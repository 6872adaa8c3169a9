#pragma once

#include <functional>

class QPrintPreviewDialog;

// How the modal print previews of the statistics reports run: exec() by default. Tests install a
// runner that drives the dialog without blocking. Install returns the previous runner; an empty
// one restores exec().
namespace PrintPreview {
using TRunner = std::function<void(QPrintPreviewDialog &dialog)>;
TRunner Install(TRunner runner);
// Shows dialog modally, or hands it to the installed runner.
void Run(QPrintPreviewDialog &dialog);
} // namespace PrintPreview
