/*
 * Keeps one replaceable runner in a function-local static, built on first use: Install() swaps it
 * and Run() consults it on each call.
 */
#include "PrintPreview.h"

#include <QPrintPreviewDialog>
#include <utility>

namespace {
PrintPreview::TRunner &runner()
{
    static PrintPreview::TRunner installed;
    return installed;
}
} // namespace

namespace PrintPreview {

TRunner Install(TRunner newRunner)
{
    return std::exchange(runner(), std::move(newRunner));
}

void Run(QPrintPreviewDialog &dialog)
{
    if (runner())
        runner()(dialog);
    else
        dialog.exec();
}

} // namespace PrintPreview
