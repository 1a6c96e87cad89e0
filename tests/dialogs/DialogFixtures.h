#pragma once
// Shared by the preference and colour dialog tests: the built-in English texts read from
// data/lang/english.txt (the program compiles the same file in), a settings folder with a
// trc_user.ini of the test's own, and the modal run of a dialog answered by a timer.
#include "settings/TTraceColors.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// The English table as the program loads it: english.txt, then the libraries' own tables.
class TEnglishStrings : public TStringResource {
public:
  TEnglishStrings() {
    std::ifstream in(QV_DATA_DIR "/lang/english.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      SetString(std::stoi(line.substr(0, eq)), line.substr(eq + 1).c_str());
    }
    LoadFromArray(kLenUnitTexts, static_cast<int32_t>(std::size(kLenUnitTexts)));
    LoadFromArray(kTraceColorNames, TTraceColors::kCount);
  }
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs `answer` on the modal dialog of type T once exec() has shown it.
template <class T>
void AnswerModal(std::function<void(T&)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      answer(*dialog);
    }
  });
  timer->start();
}
