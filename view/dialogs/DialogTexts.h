#pragma once
// Helpers shared by the small trace dialogs: captions by language text id, file names as the
// dialogs show them.
#include <QString>

#include <cstdint>

class QFontMetrics;
class QObject;
class TTrc;

// Caption of component := the language text of id (builtIn when no language has it), in the
// language's font and character set.
void LocalizeDialogCaption(QObject* component, int32_t id, const char* builtIn);

// The trace's file name in UTF-16 (the name as the program holds it, in the local encoding).
QString TraceFileName(const TTrc* trc);
// The last part of a path (the name without its folder).
QString FileNameOnly(const QString& path);

// A path shortened to width pixels: leading folders are replaced by "..." one by one until the
// rest fits; when even ".../name" does not fit, the name alone, cut at its end if need be.
QString ShortenFileName(const QString& path, const QFontMetrics& metrics, int width);

// The dB name and the km name of the current units (built-in names when no unit object exists).
QString DbUnitName();
QString KmUnitName();
QString DistanceUnitName();
