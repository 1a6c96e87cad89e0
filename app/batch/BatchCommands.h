#pragma once
// What the main window's batch commands and the trace windows call: the analysis binding of
// batch entries, adding a trace by the preference, the batch editor and the files it asks
// the caller to open. (The batch report: RunBatchReport in sd_PrintR.h.)
#include <QString>

#include <string>
#include <vector>

#include "app/batch/Trcbatch.h"

class QWidget;
class TModules;

// Batch entries are analysed by the analysis module's service 2 (argument 0, no thresholds)
// of `modules`; null unbinds.
void BindBatchAnalysis(TModules* modules);

// One add by the preference Add2BatchMode (1103/1104/1105): 1105 shows the fibre data
// dialog with four fields first. True when an entry was added.
bool AddToBatchCommand(QWidget* parent, TBatchDataList& list, int mode, TBatchAddTrigger trigger, const TTrc& trace,
                       int& batchAdded);

// Runs the batch editor modally over the list; its result (TfrmBatch::kResultOpenList: the
// caller switches Add2BatchMode 1103 to 1104 and opens BatchFilesToOpen in trace windows).
int RunBatchEditor(QWidget* owner, TBatchDataList& list);
std::vector<std::string> BatchFilesToOpen(const TBatchDataList& list);
