#pragma once
// What the two fixture language files of tests/data/lang say, in UTF-8 here: a Russian one
// (code page 1251) and a Chinese one (GB2312). Tests compare shown texts with these exactly:
// a language text decoded by the wrong character set still gives valid letters of another
// script, so only the exact text tells.
#include <QString>

namespace language_fixture {

struct Language {
  const char* file;  // without ".lng"
  int charset;       // the character-set number of its "charset" key
  const char* km;    // 2001
  const char* m;     // 2002
  const char* dB;    // 2000
  const char* ns;    // 2010
  const char* units[5];        // 2001..2005, the distance units in list order
  const char* fileMenu;        // 4100
  const char* distance;        // 27001
  const char* flag;            // 7008, the data flag's caption
  const char* asBuilt;         // 2601, the data flag "BC"
  const char* endToEnd;        // 27005
  const char* deviceError;     // 3205
  const char* prefsPages[4];   // 28100, 28300, 28500, 28600
  const char* zoomModes[4];    // 28310..28313
  const char* tracecardPages[4];  // 20100, 20200, 26001, 20400
  const char* eventEnd;        // 69, the class of an event coded 'E'
  const char* eventFound;      // 70, the class of an event coded 'F'
  const char* traceFiles;      // 10001, the open dialog's filter of trace files
};

inline const Language kLanguages[] = {
    {"russian", 204, "км", "м", "дБ", "нс", {"км", "м", "фут", "кфут", "миля"}, "&Файл", "Расстояние", "Флаг:",
     "исходная", "Полные потери:", "Ошибка прибора.",
     {"Общие", "Рефлектограмма", "Запуск и выход", "Интеграция"},
     {"левый край", "центр", "правый край", "положение прокрутки"},
     {"Общие", "Параметры поставщика", "Параметры измерения", "Параметры анализа"}, "конец", "найдено",
     "Файлы рефлектограмм"},
    {"chinese", 134, "公里", "米", "分贝", "纳秒", {"公里", "米", "英尺", "千英尺", "英里"}, "文件", "距离", "标志:", "竣工",
     "总损耗:", "仪器错误。", {"常规", "曲线", "启动和退出", "系统集成"}, {"左角", "中心", "右角", "滚动条位置"},
     {"常规", "供应商参数", "测量参数", "分析参数"}, "末端", "自动", "曲线文件"},
};

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace language_fixture
