#include "desktop/core/ini_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace qvd {
namespace {

bool sectionHeader(const QString& line, QString& name) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[')) return false;
    const qsizetype close = trimmed.indexOf(u']');
    name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
    return true;
}

bool keyLine(const QString& line, QString& key, QString& value) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u';')) return false;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0) return false;
    key = trimmed.left(equals).trimmed();
    value = trimmed.mid(equals + 1).trimmed();
    return true;
}

QString dropEnclosingQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) return value.mid(1, value.size() - 2);
    }
    return value;
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

bool parseProfileInteger(const QString& text, qint32& value) {
    bool ok = false;
    qint64 parsed = 0;
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X"))) {
        parsed = qint64(text.mid(2).toUInt(&ok, 16));
        value = qint32(quint32(parsed));
    } else if (text.startsWith(u'$')) {
        parsed = qint64(text.mid(1).toUInt(&ok, 16));
        value = qint32(quint32(parsed));
    } else {
        const int decimal = text.toInt(&ok, 10);
        value = decimal;
    }
    return ok;
}

IniFile::IniFile(const QString& text) {
    if (!text.isEmpty()) lines_ = text.split(u'\n');
    if (!lines_.isEmpty() && lines_.back().isEmpty()) lines_.removeLast();
    for (QString& line : lines_)
        if (line.endsWith(u'\r')) line.chop(1);
}

bool IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        lines_.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) return false;
    *this = IniFile(QString::fromUtf8(file.readAll()));
    return true;
}

bool IniFile::save(const QString& path) const {
    const QFileInfo info(path);
    QByteArray pattern =
        QFile::encodeName(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    const int fd = ::mkstemp(pattern.data());  // created with mode 0600
    if (fd < 0) return false;
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, text().toUtf8()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed ||
        ::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ::unlink(pattern.constData());
        return false;
    }
    return true;
}

QString IniFile::text() const {
    QString out;
    for (const QString& line : lines_) {
        out += line;
        out += u'\n';
    }
    return out;
}

IniFile::Position IniFile::find(const QString& section, const QString& key) const {
    Position pos;
    bool inSection = false;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        QString name;
        QString value;
        if (sectionHeader(lines_[i], name)) {
            if (inSection) break;  // only the first section of that name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) pos.header = pos.lastEntry = i;
        } else if (inSection && keyLine(lines_[i], name, value)) {
            pos.lastEntry = i;
            if (pos.keyLine < 0 && name.compare(key, Qt::CaseInsensitive) == 0) pos.keyLine = i;
        }
    }
    return pos;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    const Position pos = find(section, key);
    if (pos.keyLine < 0) return fallback;
    QString name;
    QString value;
    keyLine(lines_[pos.keyLine], name, value);
    return dropEnclosingQuotes(value);
}

qint32 IniFile::readInteger(const QString& section, const QString& key, qint32 fallback) const {
    qint32 value = 0;
    return parseProfileInteger(readString(section, key, QString()), value) ? value : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const Position pos = find(section, key);
    if (pos.keyLine >= 0) {
        QString name;
        QString old;
        keyLine(lines_[pos.keyLine], name, old);
        lines_[pos.keyLine] = name + u'=' + value;
    } else if (pos.header >= 0) {
        lines_.insert(pos.lastEntry + 1, key + u'=' + value);
    } else {
        lines_.append(u'[' + section + u']');
        lines_.append(key + u'=' + value);
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, qint32 value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace qvd
