// The program's settings file: the input is the file LoadSettings reads at
// start. Beside what the settings reader does with it, the profile reader's
// rules are checked on the same text: parsing what it writes back changes
// nothing, and a key it writes reads back as written.
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

#include "desktop/core/ini_file.h"
#include "desktop/core/settings.h"
#include "input_file.h"

namespace {

class RecordingAdapter : public qvd::AdapterControl {
public:
    void setCom(const QByteArray& port) override { port_ = port; }
    QByteArray com() const override { return port_; }
    void setModel(int model) override { model_ = model; }
    int model() const override { return model_; }

private:
    QByteArray port_;
    int model_ = 7;
};

void checkProfile(const QString& text) {
    qvd::IniFile ini(text);
    // Lines are written with LF: a line that still ends in CR (the file had
    // CR CR LF) loses that CR when read again, and nothing else changes.
    const QString written = ini.text();
    QString again = written;
    again.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (qvd::IniFile(written).text() != again) __builtin_trap();

    const QString section = QStringLiteral("Adapter");
    ini.writeString(section, QStringLiteral("Port"), QStringLiteral("COM9"));
    ini.writeInteger(section, QStringLiteral("Typ"), -2147483647 - 1);
    ini.writeBool(QStringLiteral("General"), QStringLiteral("Run2x"), true);
    if (ini.readString(section, QStringLiteral("Port"), QString()) != QStringLiteral("COM9")) __builtin_trap();
    if (ini.readInteger(section, QStringLiteral("typ"), 0) != -2147483647 - 1) __builtin_trap();
    if (!ini.readBool(QStringLiteral("GENERAL"), QStringLiteral("Run2x"), false)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static zorvik::fuzz::InputFile file("qvd-settings-fuzz");
    RecordingAdapter adapter;
    qvd::SettingsContext context;
    context.path = QString::fromStdString(file.write(std::span<const uint8_t>(input, size)).string());
    context.programFolder = QStringLiteral("/opt/qvd/");
    context.adapter = &adapter;
    const qvd::Settings settings = qvd::LoadSettings(context);
    if (settings.language.isEmpty()) __builtin_trap();

    checkProfile(QString::fromUtf8(reinterpret_cast<const char*>(input), static_cast<qsizetype>(size)));
    return 0;
}
