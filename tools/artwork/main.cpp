// artwork: renders one SVG picture into a raster file (JPEG or PNG by the output's suffix) at the
// picture's own size, or square at the size given (the icons). The pictures that ship beside the tools
// are drawn as SVG in data/art and rendered at build time, so no binary artwork is kept in the
// repository.

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "artwork: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Rendering needs fonts but never a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4)
        return fail(QStringLiteral("usage: artwork SOURCE.svg OUTPUT.jpg|OUTPUT.png [SIZE]"));
    const QString source = args.at(1);
    const QString output = args.at(2);

    QImageWriter writer(output);
    writer.setFormat(QFileInfo(output).suffix().toLower().toLatin1());
    if (!QImageWriter::supportedImageFormats().contains(writer.format()))
        return fail(QStringLiteral("this Qt cannot write '%1' files (image format plugin missing)")
                        .arg(QString::fromLatin1(writer.format())));

    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return fail(QStringLiteral("%1 is not a valid SVG picture").arg(source));
    QSize size = renderer.defaultSize();
    if (args.size() == 4) {
        bool ok = false;
        const int side = args.at(3).toInt(&ok);
        if (!ok || side < 1 || side > 4096)
            return fail(QStringLiteral("%1 is no size").arg(args.at(3)));
        size = QSize(side, side);
    }
    if (size.isEmpty())
        return fail(QStringLiteral("%1 has no width and height").arg(source));

    // JPEG has no transparency: pictures are drawn on white; PNG keeps the picture's own edges.
    const bool transparent = writer.format() == "png";
    QImage image(size, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();

    // For PNG Qt reads the quality as the inverse of compression: left at its default there.
    if (!transparent)
        writer.setQuality(92);
    if (!writer.write(image))
        return fail(QStringLiteral("cannot write %1: %2").arg(output, writer.errorString()));
    return 0;
}
