#include "desktop/core/usb_ids_setting.h"

#include "library/platform/usb_ids.h"

#include <QByteArray>

namespace qvd {

QString applyUsbIdsSetting(const QString& value) {
    const zorvik::UsbIdList list = zorvik::parseUsbIds(value.toStdString());
    if (!list.error.empty())
        return QStringLiteral("The setting UsbIds of [Adapter] is refused: %1. No other USB ids are searched.")
            .arg(QString::fromStdString(list.error));
    if (list.ids.empty()) return {};
    QByteArray ids;
    for (const zorvik::UsbId& id : list.ids) {
        if (!ids.isEmpty()) ids += ',';
        ids += QByteArray::fromStdString(zorvik::usbIdText(id));
    }
    qputenv(zorvik::kUsbIdsVariable, ids);
    return {};
}

}  // namespace qvd
