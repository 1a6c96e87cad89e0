/*
 * Holds the main window's actions and menus as two compile-time tables and hands them out
 * read-only, as whole spans or as one action looked up by name. The tables have internal linkage,
 * so other code reaches the rows through the three functions at the end. An action's name is its
 * key: the number beside it repeats, as 401 does for actModeP and actModePI, and 110 for
 * actFileReport2PDF, actZoomXSelect1 and actZoomYSelect1. Nothing is written after compilation, so
 * calls need no set-up, order or locking.
 */
#include "app/main/MainActions.h"

#include <cstring>

namespace {

using K = TActionKind;

// Hints follow the caption id + 1000 unless given otherwise.
constexpr TMainActionDef kActions[] = {
    // File
    {"actFileOpen", 101, "File", "Ctrl+O", 4101, 5101, K::Own},
    {"actFileClose", 102, "File", nullptr, 4102, 5102, K::Proxy},
    {"actFileSave", 103, "File", "Ctrl+S", 4103, 5103, K::Proxy},
    {"actFileSaveEmf", 104, "File", nullptr, 4104, 5104, K::Proxy},
    {"actFileSaveAs", 105, "File", nullptr, 4105, 5105, K::Proxy},
    {"actFilePrintSetup", 106, "File", nullptr, 4108, 5108, K::Own},
    {"actFilePreview", 107, "File", nullptr, 4107, 5107, K::Proxy},
    {"actFilePrint", 108, "File", nullptr, 4106, 5106, K::Proxy},
    {"actFileExit", 109, "File", nullptr, 4109, 5109, K::Own},
    {"actFileReport2PDF", 110, "File", nullptr, 4111, 5110, K::Proxy},
    {"actFileCreate", 111, "File", nullptr, 4112, 5111, K::Own},
    // Meas (handlers: the measurement commands)
    {"actMeasAverStart", 200, "Meas", "Ctrl+M", 4201, 5201, K::Own},
    {"actMeasFastStart", 201, "Meas", "Return", 4202, 5202, K::Own},
    {"actMeasStop", 202, "Meas", "Esc", 4203, 5203, K::Own},
    {"actMeasSetup", 203, "Meas", nullptr, 4204, 5204, K::Own},
    {"actMeasProxy1", 210, "Meas", nullptr, 0, 0, K::Own},
    {"actMeasProxy2", 211, "Meas", nullptr, 0, 0, K::Own},
    {"actMeasQuickStop", 212, "Meas", "Ctrl+Alt+T", 0, 0, K::Own},
    // Mode
    {"actModeP", 401, "Mode", "P", 4401, 5401, K::Proxy},
    {"actModeD", 402, "Mode", "D", 4402, 5402, K::Proxy},
    {"actModeS", 403, "Mode", "S", 4403, 5403, K::Proxy},
    {"actModeR", 404, "Mode", "R", 4404, 5404, K::Proxy},
    {"actModeRI", 405, "Mode", "N", 4405, 5405, K::Proxy},
    {"actModeInfo", 406, "Mode", "I", 4406, 5406, K::Proxy},
    {"actModeFix", 407, "Mode", "Ctrl+Return", 4407, 5407, K::Proxy},
    {"actModeDel", 408, "Mode", "Alt+Del", 4408, 5408, K::Proxy},
    {"actModeAuto", 409, "Mode", "A", 4410, 5410, K::Proxy},
    {"actModeTable", 410, "Mode", "T", 4409, 5409, K::Proxy},
    {"actModeTH", 411, "Mode", nullptr, 4411, 5411, K::Proxy},
    {"actModeBC", 412, "Mode", "B", 4412, 5412, K::Proxy},
    {"actModeORL", 413, "Mode", "O", 4413, 5413, K::Proxy},
    {"actModeFilter", 414, "Mode", "F", 4414, 5414, K::Proxy},
    {"actModeAVR", 420, "Mode", "Ctrl+Alt+Q", 0, 0, K::ProxyNoUpdate},
    {"actModeDZ", 421, "Mode", "Ctrl+Alt+Z", 4415, 5415, K::Proxy},
    {"actModeZL", 422, "Mode", "Ctrl+Alt+L", 0, 0, K::Proxy},
    {"actModeER", 423, "Mode", "Ctrl+Alt+E", 0, 0, K::Proxy},
    {"actMaxDb", 424, "Mode", "Ctrl+Alt+S", 0, 0, K::Proxy},
    {"actCorrectZOff", 425, "Mode", "Ctrl+Alt+O", 0, 0, K::Proxy},
    {"actModeBaseTrc", 426, "Mode", nullptr, 4416, 5416, K::Proxy},
    {"actModeTSensor", 427, "Mode", nullptr, 0, 0, K::Proxy},
    {"actModeFilterFTT", 428, "Mode", "Ctrl+F", 0, 0, K::Proxy},
    {"actPowerFrm", 0, "Mode", "Ctrl+Alt+M", 0, 0, K::Own},
    // Cmp
    {"actCmpTrcCopy", 501, "Cmp", "Ctrl+Ins", 4501, 5501, K::Proxy},
    {"actCmpTrcPaste", 502, "Cmp", "Shift+Ins", 4502, 5502, K::Proxy},
    {"actCmpTrcDelete", 503, "Cmp", "Ctrl+Del", 4503, 5503, K::Proxy},
    {"actCmpTemplateCopy", 504, "Cmp", nullptr, 4504, 5504, K::Proxy},
    {"actCmpTemplateApply", 505, "Cmp", "Ctrl+T", 4505, 5505, K::Proxy},
    {"actCmpTemplateClear", 506, "Cmp", nullptr, 4506, 5506, K::Proxy},
    {"actCmpTrcShift", 507, "Cmp", nullptr, 4507, 5507, K::Proxy},
    {"actCmpTrcSelect", 508, "Cmp", "Ctrl+Space", 0, 0, K::ProxyNoUpdate},
    {"actCmpClipboardCopy", 509, "Cmp", nullptr, 4508, 5508, K::ProxyNoUpdate},
    {"actCmpTrcListUp", 510, "Cmp", "Ctrl+PgUp", 0, 0, K::Own},
    {"actCmpTrcListDown", 511, "Cmp", "Ctrl+PgDown", 0, 0, K::Own},
    {"actCmpWndPaste", 512, "Cmp", "Z", 4509, 5509, K::Proxy},
    {"actCmpSeparateEmbData", 513, "Cmp", nullptr, 4510, 0, K::Proxy},
    {"actCmpTrcMainCopy", 514, "Cmp", nullptr, 0, 0, K::Proxy},
    {"actCmpDelEmbData", 515, "Cmp", nullptr, 4511, 0, K::Proxy},
    {"actCmpTrcIndexedCopy", 516, "Cmp", nullptr, 0, 0, K::Proxy},
    // Zoom
    {"actZoomXInLarge", 601, "Zoom", "H", 4601, 5601, K::Proxy},
    {"actZoomXOutLarge", 604, "Zoom", "Ctrl+H", 4604, 5604, K::Proxy},
    {"actZoomXOff", 605, "Zoom", "Alt+H", 4605, 5605, K::Proxy},
    {"actZoomYInLarge", 606, "Zoom", "V", 4606, 5606, K::Proxy},
    {"actZoomYOutLarge", 609, "Zoom", "Ctrl+V", 4609, 5609, K::Proxy},
    {"actZoomYOff", 610, "Zoom", "Alt+V", 4610, 5610, K::Proxy},
    {"actZoomOff", 611, "Zoom", "Alt+Backspace", 4611, 5611, K::Proxy},
    {"actZoomXSelect1", 110, "Zoom", nullptr, 4621, 5621, K::Own},
    {"actZoomXSelect2", 130, "Zoom", nullptr, 4622, 5622, K::Own},
    {"actZoomXSelect3", 200, "Zoom", nullptr, 4623, 5623, K::Own},
    {"actZoomXSelect4", 500, "Zoom", nullptr, 4624, 5624, K::Own},
    {"actZoomXSelect5", 1000, "Zoom", nullptr, 4625, 5625, K::Own},
    {"actZoomYSelect1", 110, "Zoom", nullptr, 4631, 5631, K::Own},
    {"actZoomYSelect2", 130, "Zoom", nullptr, 4632, 5632, K::Own},
    {"actZoomYSelect3", 200, "Zoom", nullptr, 4633, 5633, K::Own},
    {"actZoomYSelect4", 500, "Zoom", nullptr, 4634, 5634, K::Own},
    {"actZoomYSelect5", 1000, "Zoom", nullptr, 4635, 5635, K::Own},
    // Setup
    {"actSetupPort", 701, "Setup", "Ctrl+Alt+P", 4702, 5702, K::Own},
    {"actSetupColors", 702, "Setup", nullptr, 4701, 5701, K::Own},
    {"actSetupPreferences", 703, "Setup", nullptr, 4703, 5703, K::Own},
    {"actAdvancedSetup", 0, "Setup", nullptr, 0, 0, K::Own},
    // Window
    {"actWindowCascade", 801, "Window", nullptr, 4801, 5801, K::Own},
    {"actWindowTile", 802, "Window", nullptr, 4802, 5802, K::Own},
    {"actWindowArrange", 803, "Window", nullptr, 4803, 5803, K::Own},
    {"actWindowList", 804, "Window", "W", 4804, 5804, K::Own},
    // Help
    {"actHelpHelp", 901, "Help", "F1", 4901, 5901, K::Own},
    {"actHelpContents", 902, "Help", nullptr, 4902, 5902, K::Disabled},
    {"actHelpAbout", 903, "Help", nullptr, 4903, 5903, K::Own},
    // VelSet: the actions of the hidden side panel (hints only)
    {"actZoom", 1005, "VelSet", nullptr, 0, 5250, K::Proxy},
    {"actCompare", 1010, "VelSet", nullptr, 0, 5251, K::Proxy},
    {"actStart", 1015, "VelSet", nullptr, 0, 5252, K::Own},
    {"actMode", 1020, "VelSet", nullptr, 0, 5253, K::Proxy},
    {"actTouchScr", 1025, "VelSet", "Ctrl+Alt+W", 0, 0, K::Proxy},
    {"actMarker", 1026, "VelSet", nullptr, 0, 5254, K::Proxy},
    {"actActiveMark0", 1027, "VelSet", nullptr, 0, 5262, K::Proxy},
    {"actActiveMark1", 1028, "VelSet", nullptr, 0, 5262, K::Proxy},
    {"actActiveMark2", 1029, "VelSet", nullptr, 0, 5262, K::Proxy},
    {"actActiveMark3", 1030, "VelSet", nullptr, 0, 5262, K::Proxy},
    {"actActiveMark4", 1031, "VelSet", nullptr, 0, 5262, K::Proxy},
    {"actRightMark", 1032, "VelSet", nullptr, 0, 0, K::Proxy},
    {"actLeftMark", 1033, "VelSet", nullptr, 0, 0, K::Proxy},
    {"actActiveAllMark", 1034, "VelSet", nullptr, 0, 5263, K::Proxy},
    {"actLeftMarkU", 1035, "VelSet", nullptr, 0, 5260, K::Proxy},
    {"actRightMarkU", 1036, "VelSet", nullptr, 0, 5261, K::Proxy},
    {"actSetup", 203, "VelSet", nullptr, 0, 5204, K::Own},
    {"actSaveAs", 105, "VelSet", nullptr, 0, 5105, K::Proxy},
    {"actModePI", 401, "VelSet", nullptr, 0, 5401, K::Proxy},
    {"actModeDI", 402, "VelSet", nullptr, 0, 5402, K::Proxy},
    {"actModeSI", 403, "VelSet", nullptr, 0, 5403, K::Proxy},
    {"actModeRI1", 404, "VelSet", nullptr, 0, 5404, K::Proxy},
    {"actModeRII", 405, "VelSet", nullptr, 0, 5405, K::Proxy},
    {"actModeInfoI", 406, "VelSet", nullptr, 0, 5406, K::Proxy},
    {"actModeFixI", 407, "VelSet", nullptr, 0, 5407, K::Proxy},
    {"actModeDelI", 408, "VelSet", nullptr, 0, 5408, K::Proxy},
    {"actModeAutoI", 409, "VelSet", nullptr, 0, 5410, K::Proxy},
    {"actModeTableI", 410, "VelSet", nullptr, 0, 5409, K::Proxy},
    {"actModeORLI", 413, "VelSet", nullptr, 0, 5413, K::Proxy},
    {"actModeFilterI", 414, "VelSet", nullptr, 0, 5414, K::Proxy},
    {"actCmpTrcCopyI", 501, "VelSet", nullptr, 0, 5501, K::Proxy},
    {"actCmpTrcPasteI", 502, "VelSet", nullptr, 0, 5502, K::Proxy},
    {"actCmpTrcDeleteI", 503, "VelSet", nullptr, 0, 5503, K::Proxy},
    {"actCmpTemplateCopyI", 504, "VelSet", nullptr, 0, 5504, K::Proxy},
    {"actCmpTemplateApplyI", 505, "VelSet", nullptr, 0, 5505, K::Proxy},
    {"actZoomXInLargeI", 601, "VelSet", nullptr, 0, 5601, K::Proxy},
    {"actZoomXOutLargeI", 604, "VelSet", nullptr, 0, 5604, K::Proxy},
    {"actZoomYInLargeI", 606, "VelSet", nullptr, 0, 5606, K::Proxy},
    {"actZoomYOutLargeI", 609, "VelSet", nullptr, 0, 5609, K::Proxy},
    {"actZoomOffI", 611, "VelSet", nullptr, 0, 5611, K::Proxy},
    // Features
    {"actMntSetup", 2000, "Features", nullptr, 0, 0, K::Proxy},
    {"ChassisUpdate", 2001, "Features", nullptr, 0, 0, K::Proxy},
    // BatchProcess (its menu is hidden)
    {"actBatchPreview", 1100, "BatchProcess", nullptr, 4107, 5107, K::Own},
    {"actBatchPrint", 1101, "BatchProcess", nullptr, 4106, 5106, K::Own},
    {"actBatchAdd", 1102, "BatchProcess", nullptr, 32002, 6000, K::Proxy},
    {"actBatchAddMode1", 1103, "BatchProcess", nullptr, 0, 0, K::Own},
    {"actBatchAddMode2", 1104, "BatchProcess", nullptr, 0, 0, K::Own},
    {"actBatchAddMode3", 1105, "BatchProcess", nullptr, 0, 0, K::Own},
    {"actBatchFormShow", 1106, "BatchProcess", nullptr, 32003, 6001, K::Own},
    {"actBatchAddAll", 1107, "BatchProcess", nullptr, 32004, 6002, K::Own},
    {"actBatchSaveRTF", 1108, "BatchProcess", nullptr, 32005, 6003, K::Own},
};

// Apart from the mn in front, these names repeat the group names of the action table, and each
// number lies just below the captions of its group: mnFile has 4100 and actFileOpen 4101,
// mnBatchProcess has 32000 and actBatchAdd 32002. The two tables do not match one to one. No
// action belongs to a group Util, and the groups VelSet and Features have no row here. The rows
// are not sorted by number either, since mnUtil with 4300 follows mnSetup with 4700, so neither a
// position nor a number can be worked out from the other.
constexpr TMainMenuDef kMenus[] = {
    {"mnFile", 4100},  {"mnMeas", 4200},  {"mnMode", 4400},           {"mnCmp", 4500},
    {"mnZoom", 4600},  {"mnSetup", 4700}, {"mnUtil", 4300},           {"mnBatchProcess", 32000},
    {"mnWindow", 4800}, {"mnHelp", 4900},
};

}  // namespace

// The span views the table itself and copies no row. The array has static storage, so the span and
// pointers to its rows stay valid for the whole run, and the rows are constants that a caller
// cannot change. The length comes from the array's own type, so a row added to the table is seen
// here without a count to update. Rows come in the order they are written, which keeps each group
// together; a caller that walks the span sees that order.
std::span<const TMainActionDef> MainActionTable() { return kActions; }
// Works as the action span does, over the menu rows: a view of static constants that the caller
// neither owns nor frees. The order is again the written one, from mnFile to mnHelp, so moving a
// row changes what a caller sees at a given index.
std::span<const TMainMenuDef> MainMenuTable() { return kMenus; }

// Finds an action by comparing the whole name, byte by byte and with case: "actModeP" gives the
// row with 401 and shortcut P, "actModePI" gives the VelSet row with the same 401, and "actmodep"
// gives null. The name must be a valid zero-terminated string, because strcmp reads it without a
// check for null. The result points into the static table, so it may be kept for the whole run and
// must not be freed. Renaming a row therefore breaks any caller that still asks for the old name.
const TMainActionDef* FindMainAction(const char* name) {
  // The loop variable has to be a reference: the address returned below is then that of the
  // table's row, while a copy would be gone once the function returned. The scan goes from the top
  // and stops at the first match, so if two rows had the same name the later one could not be
  // found here, though it would still be in the span.
  for (const TMainActionDef& def : kActions)
    if (std::strcmp(def.name, name) == 0) return &def;
  // Reached when the scan has passed the last row without a match, which is also the outcome for
  // an empty name, as no row has one. Null is the only sign of an unknown name, so a caller must
  // test for it before reading a field.
  return nullptr;
}
