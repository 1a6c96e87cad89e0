/*
 * Turns language texts, trace paths and unit objects into the strings the dialogs show. Captions
 * and unit names look at the shared g_StringResource and g_LenUnit on each call, and fall back to
 * a plain caption or a built-in name while these are null. Paths are split at '/' only.
 */
#include "view/dialogs/DialogTexts.h"

#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "trace/TTrc.h"

#include <QFontMetrics>
#include <QStringList>

#include "ui/TLanguageBox.h"
#include "ui/TLocalize.h"
#include "ui/ProgramText.h"

void LocalizeDialogCaption(QObject* component, int32_t id, const char* builtIn) {
  const QString text = LanguageText(id, builtIn);
  if (g_StringResource) ApplyLanguageFont(component, *g_StringResource, text);
  else SetComponentCaption(component, "", "", text);
}

QString TraceFileName(const TTrc* trc) { return trc ? QString::fromLocal8Bit(trc->FileName.c_str()) : QString(); }

QString FileNameOnly(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

QString ShortenFileName(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  QStringList parts = path.split('/');
  const QString name = parts.takeLast();
  // Drop leading folders one at a time; an absolute path keeps its root.
  const bool absolute = !parts.isEmpty() && parts.first().isEmpty();
  if (absolute) parts.removeFirst();
  // Each pass drops one more folder before measuring: /a/b/c.sor is tried as /.../b/c.sor, then as
  // /.../c.sor. A bare name has no folders, so it skips the loop.
  while (!parts.isEmpty()) {
    parts.removeFirst();
    QString candidate = QStringLiteral("...");
    for (const QString& p : parts) candidate += '/' + p;
    candidate += '/' + name;
    if (absolute) candidate.prepend('/');
    if (metrics.horizontalAdvance(candidate) <= width) return candidate;
  }
  // A width below zero, as when a caller's indent takes more than the row has, counts as zero.
  return metrics.elidedText(name, Qt::ElideRight, width < 0 ? 0 : width);
}

QString DbUnitName() { return g_LenUnit ? LanguageToQt(g_LenUnit->GetDbName()) : QStringLiteral("dB"); }
QString KmUnitName() { return g_LenUnit ? LanguageToQt(g_LenUnit->GetNameOf(0)) : QStringLiteral("km"); }
QString DistanceUnitName() {
  return g_LenUnit ? LanguageToQt(g_LenUnit->GetName()) : QStringLiteral("km");
}
