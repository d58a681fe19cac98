#include "desktop/core/attached_adapters.h"

#include "desktop/core/mt_communication.h"
#include "desktop/core/mt_downloader.h"
#include "desktop/core/session_start.h"
#include "library/platform/ftdi_bridges.h"
#include "library/platform/usb_ids.h"
#include "simulator/scenario/builtin_scenarios.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace qvd {
namespace {

QString serialAbsence(const AttachedAdapters& adapters) {
    for (const AdapterPlace& place : adapters.places)
        if (place.kind == AdapterPlace::Kind::SerialPort) return {};
    return adapters.simulator.isEmpty() ? QStringLiteral("No serial port on this machine.")
                                        : QStringLiteral("The simulated installation has no serial port.");
}

QByteArray scenarioText(const QString& scenario) {
    if (const std::optional<std::string> builtin = kwsim::builtinScenario(scenario.toStdString()))
        return QByteArray::fromStdString(*builtin);
    QFile file(scenario);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void addSerialPlace(AttachedAdapters& adapters, const QString& port) {
    for (const AdapterPlace& place : adapters.places)
        if (place.kind == AdapterPlace::Kind::SerialPort && place.port == port) return;
    AdapterPlace place;
    place.port = port;
    adapters.places.append(place);
}

QString usbPort(const QString& serialNumber) {
    return serialNumber.isEmpty()
               ? QString()
               : QString::fromUtf8(zorvik::kUsbPortPrefix.data(), qsizetype(zorvik::kUsbPortPrefix.size())) +
                     serialNumber;
}

}  // namespace

QString AttachedAdapters::unavailable(int model) const {
    switch (model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE:
        case ZV_MODEL_KWC:
            return serialAbsence(*this);
        case ZV_MODEL_KWD:
            if (!usbProblem.isEmpty()) return QStringLiteral("USB is not accessible: ") + usbProblem;
            if (!simulator.isEmpty()) {
                for (const AdapterPlace& place : places)
                    if (place.kind == AdapterPlace::Kind::Usb) return {};
                return QStringLiteral("The simulated installation has no USB adapter.");
            }
            return {};
        default:
            return QStringLiteral("Unknown adapter model.");
    }
}

AttachedAdapters findAttachedAdapters(const SerialPortRoots& roots) {
    const QString simulator = qEnvironmentVariable("ZORVIK_SIMULATOR");
    if (!simulator.isEmpty()) return simulatedAdapters(simulator);
    AttachedAdapters adapters;
    for (const SerialPortEntry& port : listSerialPorts(roots)) {
        AdapterPlace place;
        place.port = port.path;
        place.stableName = port.stableName;
        adapters.places.append(place);
    }
    const zorvik::BridgeSurvey usb = zorvik::surveyBridges(zorvik::searchedUsbIdsFromEnvironment());
    adapters.usbProblem = QString::fromStdString(usb.error);
    for (const zorvik::BridgeInfo& bridge : usb.bridges) {
        AdapterPlace place;
        place.kind = AdapterPlace::Kind::Usb;
        place.usbId = QString::fromStdString(zorvik::usbIdText(bridge.id));
        place.description = QString::fromStdString(bridge.description);
        place.serialNumber = QString::fromStdString(bridge.serialNumber);
        place.unreadable = QString::fromStdString(bridge.unreadable);
        place.port = usbPort(place.serialNumber);
        adapters.places.append(place);
    }
    return adapters;
}

AttachedAdapters simulatedAdapters(const QString& scenario) {
    AttachedAdapters adapters;
    adapters.simulator = scenario;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(scenarioText(scenario), &error);
    if (!document.isObject()) {
        adapters.usbProblem = QStringLiteral("the simulated installation could not be read");
        return adapters;
    }
    // The simulator's own defaults stand where the scenario says nothing.
    const QJsonObject installation = document.object();
    if (installation.contains(u"serialAdapter"))
        addSerialPlace(adapters, installation[u"serialAdapter"].toObject()[u"port"].toString(QStringLiteral("COM1")));
    if (installation.contains(u"oneWireAdapter")) {
        // A serial master's port may be named ("COM4", a device path); the
        // call-level driver's is a number.
        const QJsonValue port = installation[u"oneWireAdapter"].toObject()[u"port"];
        addSerialPlace(adapters, port.isString() ? port.toString() : QStringLiteral("COM%1").arg(port.toInt(1)));
    }
    if (installation.contains(u"usbAdapter")) {
        const QJsonObject usb = installation[u"usbAdapter"].toObject();
        AdapterPlace place;
        place.kind = AdapterPlace::Kind::Usb;
        place.usbId = usb[u"usbId"].toString(QStringLiteral("0403:6001")).toLower();
        place.description = usb[u"description"].toString(QStringLiteral("VARNO adapter KWD"));
        place.serialNumber = usb[u"serialNumber"].toString(QStringLiteral("KWU00001"));
        place.port = usbPort(place.serialNumber);
        adapters.places.append(place);
    }
    return adapters;
}

QList<int> modelsToProbe(const AdapterPlace& place) {
    if (place.kind == AdapterPlace::Kind::Usb) return {ZV_MODEL_KWD};
    return {ZV_MODEL_KWE, ZV_MODEL_KWC};
}

AdapterAnswer probeAdapter(MTCommunication& communication, int model, const QString& port) {
    MTDownloader& downloader = communication.Downloader();
    const int oldModel = downloader.model();
    const QString oldPort = downloader.com();
    downloader.setModel(model);
    downloader.setCom(port);

    AdapterAnswer answer;
    answer.model = model;
    answer.status = startSession(communication);
    if (answer.status == ZV_OK) {
        answer.identity = communication.ID8ToStrWide(downloader.ID());
        if (model != ZV_MODEL_KWC) {
            std::uint8_t hardware = 0;
            if (downloader.GetHWModel(hardware) == ZV_OK) answer.hardwareModel = hardware;
        }
        // The serial adapter of model 1 keeps no firmware version.
        if (model == ZV_MODEL_KWD || (model == ZV_MODEL_KWE && answer.hardwareModel != ZV_MODEL_KWA))
            answer.firmware = downloader.vFW();
    }
    closeSession(communication);
    downloader.setModel(oldModel);
    downloader.setCom(oldPort);
    return answer;
}

}  // namespace qvd
