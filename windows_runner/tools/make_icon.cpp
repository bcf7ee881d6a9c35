// Writes a Windows icon (.ico) from a square PNG: six 32-bit images of 256, 64, 48, 32, 24 and 16
// pixels, each stored as PNG data (which Windows reads since Vista). Used at build time for the
// runner's icon resource.
//
//   make_icon <input.png> <output.ico>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

namespace {

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon <input.png> <output.ico>\n");
        return 2;
    }
    const QImage source = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull()) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const int sizes[] = {256, 64, 48, 32, 24, 16};
    QList<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray icon;
    put16(icon, 0); // reserved
    put16(icon, 1); // icon
    put16(icon, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        icon.append(char(size == 256 ? 0 : size)); // 0 stands for 256
        icon.append(char(size == 256 ? 0 : size));
        icon.append(char(0)); // no palette
        icon.append(char(0));
        put16(icon, 1);  // planes
        put16(icon, 32); // bits per pixel
        put32(icon, quint32(images[i].size()));
        put32(icon, offset);
        offset += quint32(images[i].size());
    }
    for (const auto &image : images)
        icon.append(image);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(icon) != icon.size()) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
