/*
 * Joins the batch code to the program's windows: it binds the analysis hook, turns one add command
 * into an entry, runs the editor and lists the trace file names.
 */
#include "app/batch/BatchCommands.h"

#include "app/batch/BatchText.h"
#include "app/batch/sd_AddData.h"
#include "app/batch/sd_Batch.h"
#include "app/modules/TModules.h"
#include "plugin/TAutoData.h"

void BindBatchAnalysis(TModules* modules) {
  if (!modules) {
    TBatchData::AnalyseHook = nullptr;
    return;
  }
  // The raw pointer is captured, so `modules` must outlive the binding or be unbound with null
  // first.
  TBatchData::AnalyseHook = [modules](TSorData* trace) {
    TAutoData request;
    request.trace = trace;
    modules->CallAuto(2, &request, 0);
  };
}

bool AddToBatchCommand(QWidget* parent, TBatchDataList& list, int mode, TBatchAddTrigger trigger, const TTrc& trace,
                       int& batchAdded) {
  // AddToBatchByMode calls the lambda just for an add command in mode 1105, so no dialog is built
  // otherwise.
  return AddToBatchByMode(list, mode, trigger, trace, batchAdded, [&](TBatchTexts& texts) {
    TfrmAddData dialog(parent, &trace, 4);
    if (dialog.exec() != QDialog::Accepted) return false;
    texts.clear();
    for (const QString& t : dialog.Result) texts.push_back(BatchFromQt(t));
    return true;
  });
}

int RunBatchEditor(QWidget* owner, TBatchDataList& list) {
  TfrmBatch dialog(owner, &list, 8);
  return dialog.exec();
}

std::vector<std::string> BatchFilesToOpen(const TBatchDataList& list) {
  std::vector<std::string> files;
  for (const auto& e : list.GetEntries()) files.push_back(e->Trace->FileName.c_str());
  return files;
}
