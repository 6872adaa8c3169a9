#pragma once

#include "KorvelValueHeadFrame.h"

namespace Ui {
class TframeKorvelValueBool;
}

// A command of the meter, run after a confirmation by writing 1 to its register. The restart
// command restarts the meter and this program; commands on the datalogger memory
// (Option 1) check that the module is fitted and give the meter more time to answer.
class TframeKorvelValueBool : public TframeKorvelHead
{
    Q_OBJECT
public:
    TframeKorvelValueBool(TEditorHost &host, TNode &node, TMyCommunication &link);
    ~TframeKorvelValueBool() override;

    void btnWriteClick();

private:
    void restartProgram();
    void executeCommand();

    std::unique_ptr<Ui::TframeKorvelValueBool> ui;
};
