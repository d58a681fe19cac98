#include "desktop/cli/adapters_listing.h"

#include "desktop/cli/cli_options.h"
#include "desktop/cli/terminal.h"

#include <QStringList>

namespace qvd {
namespace {

QString adapterName(int model) {
    switch (model) {
        case ZV_MODEL_KWA: return QStringLiteral("Adapter KWA/KWB (model 1)");
        case ZV_MODEL_KWC: return QStringLiteral("Adapter KWC (model 3)");
        case ZV_MODEL_KWE: return QStringLiteral("Adapter KWE (model 5)");
        case ZV_MODEL_KWD: return QStringLiteral("Adapter KWD (model 7)");
        default: return QStringLiteral("Adapter of hardware model %1").arg(model);
    }
}

// The models a probe stands for: the serial probe finds either serial model.
QString askedAs(int model) {
    return model == ZV_MODEL_KWE ? QStringLiteral("Models 1 and 5") : QStringLiteral("Model %1").arg(model);
}

QString answerLine(const AdapterAnswer& answer) {
    QString line = QStringLiteral("  ") + askedAs(answer.model) + QStringLiteral(": ");
    if (answer.status != ZV_OK)
        return line + QStringLiteral("no adapter answers (status %1)").arg(answer.status);
    line += adapterName(answer.hardwareModel >= 0 ? answer.hardwareModel : answer.model);
    line += QStringLiteral(", adapter number ") + answer.identity;
    if (answer.firmware >= 0) line += QStringLiteral(", firmware version %1").arg(answer.firmware);
    return line;
}

QStringList placeLines(const AdapterPlace& place) {
    QStringList lines;
    if (place.kind == AdapterPlace::Kind::SerialPort) {
        lines << QStringLiteral("Serial port ") + place.port;
        if (!place.stableName.isEmpty()) lines << QStringLiteral("  Stable name: ") + place.stableName;
        return lines;
    }
    lines << QStringLiteral("USB adapter ") + place.usbId;
    if (!place.unreadable.isEmpty()) lines << QStringLiteral("  Its strings could not be read: ") + place.unreadable;
    if (!place.description.isEmpty()) lines << QStringLiteral("  Description: ") + place.description;
    if (!place.serialNumber.isEmpty()) lines << QStringLiteral("  Serial number: ") + place.serialNumber;
    lines << QStringLiteral("  Port name: ") +
                 (place.port.isEmpty() ? QStringLiteral("(none: found by its description)") : place.port);
    return lines;
}

}  // namespace

QString adaptersText(const AttachedAdapters& adapters, const QList<QList<AdapterAnswer>>& answers) {
    QStringList blocks;
    if (!adapters.simulator.isEmpty()) blocks << QStringLiteral("Simulated installation: ") + adapters.simulator;
    if (!adapters.usbProblem.isEmpty()) blocks << QStringLiteral("USB could not be searched: ") + adapters.usbProblem;
    for (qsizetype i = 0; i < adapters.places.size(); ++i) {
        QStringList lines = placeLines(adapters.places[i]);
        for (const AdapterAnswer& answer : answers.value(i)) lines << answerLine(answer);
        blocks << lines.join(u'\n');
    }
    if (adapters.places.isEmpty()) blocks << QStringLiteral("No adapters found.");
    return blocks.join(QStringLiteral("\n\n"));
}

int listAdapters(MTCommunication& communication) {
    const AttachedAdapters adapters = findAttachedAdapters();
    QList<QList<AdapterAnswer>> answers;
    for (const AdapterPlace& place : adapters.places) {
        QList<AdapterAnswer>& asked = answers.emplaceBack();
        for (int model : modelsToProbe(place)) asked << probeAdapter(communication, model, place.port);
    }
    printOut(adaptersText(adapters, answers));
    return kExitOk;
}

}  // namespace qvd
