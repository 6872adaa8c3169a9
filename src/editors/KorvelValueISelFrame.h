#pragma once

#include "operations/ParameterValue.h"

#include "KorvelValueHeadFrame.h"

namespace Ui {
class TframeKorvelValueISel;
}

// The editor of a choice: the options are the node's text lists 1..k, and the register holds the
// position of the option chosen.
class TframeKorvelValueISel : public TframeKorvelHead
{
    Q_OBJECT
public:
    TframeKorvelValueISel(TEditorHost &host, TNode &node, TMyCommunication &link);
    ~TframeKorvelValueISel() override;

    void btnWriteClick();

private:
    std::unique_ptr<Ui::TframeKorvelValueISel> ui;
};
