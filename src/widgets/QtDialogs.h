#pragma once

#include "operations/Dialogs.h"

// The real Qt dialogs, each modal to the window the user works in.
class TQtDialogs : public TDialogs
{
public:
    TDialogReply Show(const TDialogRequest &request) override;
};

// "Text|*.a;*.b|All|*.*" as a Qt name filter list "Text (*.a *.b);;All (*)".
QString QtNameFilter(const QString &filter);
