#pragma once

#include "desktop/core/mt_downloader.h"
#include "desktop/core/settings.h"

namespace qvd {

// The settings give the library its port and model at start, and read them
// back at exit, through the binding's downloader.
class DownloaderAdapterControl : public AdapterControl {
public:
    explicit DownloaderAdapterControl(MTDownloader& downloader) : downloader_(downloader) {}

    void setCom(const QByteArray& port) override { downloader_.setCom(QString::fromLocal8Bit(port)); }
    QByteArray com() const override { return downloader_.com().toLocal8Bit(); }
    void setModel(int model) override { downloader_.setModel(model); }
    int model() const override { return downloader_.model(); }

private:
    MTDownloader& downloader_;
};

}  // namespace qvd
