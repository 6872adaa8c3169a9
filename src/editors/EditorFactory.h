#pragma once

#include <QWidget>
#include <memory>

class TEditorHost;
class TMyCommunication;
class TNode;

// The editor frame for a node, chosen by its Kind; null for kinds without an editor. The frame reads
// the meter while it is built and raises EToolError with the text to show when that fails.
std::unique_ptr<QWidget> CreateEditorFrame(TEditorHost &host, TNode &node, TMyCommunication &link);

// The same for Lunor's service window, whose host gives the Lunor dialect: the frames of kinds
// 1..5 and 9 are shared, kind 8 (the calibration pairs) is a four-value editor, and the register
// display kinds 11..13 have no editor.
std::unique_ptr<QWidget> CreateLunorEditorFrame(TEditorHost &host, TNode &node, TMyCommunication &link);
