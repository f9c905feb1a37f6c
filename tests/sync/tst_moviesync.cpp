// A movie layer gives each picture and each piece of sound at its own time in
// the file, as the canvas's compositor and mixer take them: the pictures as
// the layer shows them, the sound from the layer's time line by the time it
// is mixed for. A decoder hands out a picture some packets after its own
// (pictures reordered, decoding on threads); waited for in that order, every
// picture showed that much late against its sound.
#include "core/samplerate.h"
#include "live/movielayer.h"
#include "livecanvassupport.h"
#include "zdlayerhost.h"
#include "zdsyncmeter.h"
#include "zdsyncsource.h"
#include "zdtestmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

extern "C" {
#include <libavutil/time.h>
}

namespace
{

double meanLuma(const AVFrame* f)
{
    double sum = 0;
    int64_t n = 0;
    for (int y = 0; y < f->height; y += 4) {
        for (int x = 0; x < f->width; x += 4, ++n)
            sum += f->data[0][ptrdiff_t(y) * f->linesize[0] + x];
    }
    return n ? sum / double(n) : 0;
}

} // namespace

class TstMovieSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed: no movie of flashes and beeps");
        QVERIFY(dir.isValid());
    }

    // x264's pictures are reordered: its decoder holds two of them back.
    void picturesAndSoundAtTheirTime()
    {
        const QString movie = dir.filePath("flashes.mp4");
        QStringList arguments;
        for (const std::string& a :
             zdtest::flashMovieArguments(movie.toStdString(), 320, 180, 30, 4, 0))
            arguments.append(QString::fromStdString(a));
        QCOMPARE(QProcess::execute("ffmpeg", arguments), 0);
        zdtest::SyncMeter meter;
        play(movie, 0, 3600, meter);
        const zdtest::SyncFigures f = meter.figures();
        qInfo("%s", f.text().c_str());
        QVERIFY2(f.pairs() >= 3, f.text().c_str());
        QVERIFY2(std::fabs(f.medianMs) <= 15, f.text().c_str());
    }

    // A file played again and again begins each round where its pictures
    // end; its sound, when it runs on well past them (music under a still
    // picture), is heard to its end first: here a beep 1.2 s into 2 s of
    // sound under half a second of picture, once every round of 2 s.
    void soundLongerThanThePicturesPlaysToItsEnd()
    {
        const QString movie = dir.filePath("still-and-music.mp4");
        QCOMPARE(QProcess::execute(
                     "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=gray:s=320x180:r=30:d=0.5", "-f", "lavfi", "-i",
                                "aevalsrc='if(between(t,1.2,1.3),0.5*sin(2*PI*1000*t),0)':"
                                "s=48000:c=stereo:d=2",
                                "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", movie}),
                 0);
        zdtest::SyncMeter meter;
        play(movie, 1, 5000, meter);
        const std::vector<double> beeps = meter.beepOnsets();
        QString text = "beeps at";
        for (double b : beeps)
            text += QStringLiteral(" %1 s").arg(b, 0, 'f', 3);
        QVERIFY2(beeps.size() >= 2, qPrintable(text));
        for (size_t i = 1; i < beeps.size(); ++i)
            QVERIFY2(std::fabs(beeps[i] - beeps[i - 1] - 2.0) <= 0.05, qPrintable(text));
    }

private:
    // Plays movie on a layer of its own (loopMode 1: again and again) for
    // ms from its first picture, its pictures taken as the compositor takes
    // them and its sound as the mixer does: a block at a time, a while after
    // its time, so that what the layer hands in early or late is placed by
    // its own time. Counted from the first picture, not from the call: a
    // busy machine may take a good part of a second to open the file, and
    // the last flash of a run counted from the call would then never come.
    void play(const QString& movie, int loopMode, int ms, zdtest::SyncMeter& meter)
    {
        const QString list = dir.filePath("movie.movie-list");
        QVERIFY(livetest::writeList(list, {movie}));
        LIVEPIP_PARAMTERS p = livetest::record(0, 0, 320, 180);
        livetest::setMovie(p, list, 0, loopMode);
        zd::live::Layer::Block block;
        std::memcpy(block.data(), p.kindBlock, block.size());

        zdtest::LayerHostStub host;
        zd::live::MovieLayer layer(host, "900", 900, zd::live::KindMovie);
        layer.apply(block, true);
        using zd::live::AudioInput;
        constexpr int kBlock = zd::kSampleRate / 100;
        const int64_t latency = AudioInput::sampleAt(60000);
        int64_t mixed = AudioInput::sampleAt(av_gettime_relative()) - latency;
        std::vector<float> mix(kBlock * 2);
        uint64_t shown = 0;
        QElapsedTimer opening, clock;
        opening.start();
        while (!clock.isValid() || clock.elapsed() < ms) {
            if (!clock.isValid() && opening.elapsed() > 30000) {
                layer.stop();
                QFAIL("the movie showed no picture in 30 s");
            }
            uint64_t serial = 0;
            zd::media::AVFramePtr picture = layer.picture(serial);
            if (picture && serial != shown) {
                if (!clock.isValid())
                    clock.start();
                shown = serial;
                meter.picture(av_gettime_relative() / 1e6, meanLuma(picture.get()));
            }
            zd::live::AudioInput* sound = layer.audio();
            while (sound &&
                   AudioInput::sampleAt(av_gettime_relative()) - latency - mixed >= kBlock) {
                std::fill(mix.begin(), mix.end(), 0.0f);
                sound->mixInto(mix.data(), kBlock, 1.0f, mixed);
                meter.sound(AudioInput::timeOf(mixed) / 1e6, mix.data(), kBlock, 2,
                            zd::kSampleRate);
                mixed += kBlock;
            }
            QThread::msleep(1);
        }
        layer.stop();
    }

    QTemporaryDir dir;
};

ZD_TEST_MAIN(TstMovieSync, QCoreApplication)
#include "tst_moviesync.moc"
