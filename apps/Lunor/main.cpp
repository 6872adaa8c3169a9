#include "lunor/MainFrm.h"
#include "session/SessionLoop.h"

int main(int argc, char **argv)
{
    ToolProfile profile = ToolProfile::Lunor();
    profile.StatisticsWindowOwningLink = MainWindowFactory(profile);
    return RunTool(argc, argv, profile);
}
