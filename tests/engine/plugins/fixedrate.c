/* An ALSA capture PCM of one sample rate, loaded by alsa-lib as the PCM type
 * "zdfixedrate" (parameter "rate"): silence in real time, stereo or mono
 * 16-bit, at that rate and no other, as a sound card that offers one rate.
 * ALSA's own null PCM takes any rate, so it cannot stand for such a card. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

/* The ioplug's private_data points back at this struct, so each callback gets timer, startNs and
   running from the io pointer ALSA hands it. */
typedef struct {
    snd_pcm_ioplug_t io;
    /* A nonblocking timerfd that is also the PCM's poll descriptor. While running it fires once
       per period, so poll wakes a reader about when a real card would have a period ready. */
    int timer;
    /* Monotonic time of the last start; fixedPointer counts elapsed frames from here. */
    uint64_t startNs;
    /* Nonzero between start and stop; while zero, fixedPointer reports position 0. */
    int running;
} fixed_rate_t;

/* Uses the monotonic clock, so changes to the wall clock do not move the capture position. */
static uint64_t nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static int armTimer(fixed_rate_t* p, int on)
{
    struct itimerspec spec;
    memset(&spec, 0, sizeof spec);
    if (on) {
        /* Period length in nanoseconds is period_size * 1e9 / rate, so 1024 frames at 48000 Hz
           gives 21333333 ns. A rate of 0 is divided as 1 so the division cannot trap. */
        const uint64_t periodNs =
            (uint64_t)p->io.period_size * 1000000000u / (p->io.rate ? p->io.rate : 1);
        spec.it_interval.tv_sec = (time_t)(periodNs / 1000000000u);
        spec.it_interval.tv_nsec = (long)(periodNs % 1000000000u);
        /* The first expiry is one period after arming and then repeats. When on is 0, the zeroed
           spec disarms the timer instead. */
        spec.it_value = spec.it_interval;
    }
    /* Failures come back as a negative errno, the form ioplug callbacks return. */
    return timerfd_settime(p->timer, 0, &spec, NULL) == 0 ? 0 : -errno;
}

static int fixedStart(snd_pcm_ioplug_t* io)
{
    fixed_rate_t* p = io->private_data;
    /* The start time is taken before the timer is armed, so the pointer and the poll wakeups count
       from the same moment. */
    p->startNs = nowNs();
    p->running = 1;
    return armTimer(p, 1);
}

static int fixedStop(snd_pcm_ioplug_t* io)
{
    fixed_rate_t* p = io->private_data;
    p->running = 0;
    return armTimer(p, 0);
}

/* Frames captured since the start, as a place in the ring buffer. */
static snd_pcm_sframes_t fixedPointer(snd_pcm_ioplug_t* io)
{
    fixed_rate_t* p = io->private_data;
    /* Before start, or before hw params have set a buffer size, the position is 0, which also
       keeps the modulo below from dividing by zero. */
    if (!p->running || !io->buffer_size)
        return 0;
    /* Frames are elapsed time times rate: 0.5 s at 48000 Hz is 24000 frames, and with a
       16384-frame buffer the position is 24000 % 16384 = 7616. */
    const uint64_t frames = (nowNs() - p->startNs) * io->rate / 1000000000u;
    return (snd_pcm_sframes_t)(frames % io->buffer_size);
}

static snd_pcm_sframes_t fixedTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    /* No data source exists: every transfer fills the requested frames with the format's silence
       in all channels and reports all of them as captured. */
    snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return (snd_pcm_sframes_t)size;
}

static int fixedPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                            unsigned short* revents)
{
    fixed_rate_t* p = io->private_data;
    uint64_t expirations;
    (void)nfds;
    /* Reading the expiration count clears the timerfd's readable state until the next period.
       Without the read, poll would keep returning at once. EAGAIN only means there was nothing to
       drain. */
    if (pfd[0].revents & POLLIN) {
        if (read(p->timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
            return -errno;
    }
    *revents = pfd[0].revents & POLLIN;
    return 0;
}

static int fixedClose(snd_pcm_ioplug_t* io)
{
    fixed_rate_t* p = io->private_data;
    /* Frees what the plugin's open function made, the timer descriptor and the calloc'd struct; io
       lives inside that struct, so nothing may touch p afterwards. */
    close(p->timer);
    free(p);
    return 0;
}

static const snd_pcm_ioplug_callback_t fixedCallbacks = {
    .start = fixedStart,
    .stop = fixedStop,
    .pointer = fixedPointer,
    .transfer = fixedTransfer,
    .poll_revents = fixedPollRevents,
    .close = fixedClose,
};

static int constrain(fixed_rate_t* p, unsigned rate)
{
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED,
                                          SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    snd_pcm_ioplug_t* io = &p->io;
    int err;
    /* Each call narrows what hw params may choose. The first failure stops the chain and its error
       is returned. */
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, rate, rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256,
                                               64 * 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
        return err;
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(zdfixedrate)
{
    snd_config_iterator_t i, next;
    long rate = 0;
    fixed_rate_t* p;
    int err;
    (void)root;
    /* Config keys comment, type and hint are skipped. Any other key except an integer "rate",
       including a rate given as a non-integer, fails the open as unknown. */
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "rate") == 0 && snd_config_get_integer(n, &rate) == 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    /* A missing or non-positive rate, or a playback stream, is refused because the plugin only
       captures. */
    if (rate <= 0 || stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;
    p = calloc(1, sizeof *p);
    if (!p)
        return -ENOMEM;
    p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (p->timer < 0) {
        free(p);
        return -errno;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "fixed-rate test capture";
    p->io.callback = &fixedCallbacks;
    p->io.private_data = p;
    p->io.poll_fd = p->timer;
    p->io.poll_events = POLLIN;
    /* Until create succeeds nothing else owns p, so a failure here closes the timer and frees p by
       hand. */
    err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        close(p->timer);
        free(p);
        return err;
    }
    err = constrain(p, (unsigned)rate);
    if (err < 0) {
        /* After a successful create, delete closes the PCM through fixedClose, which frees the
           timer and p. Freeing them here as well would be a double free. */
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

/* Exports the versioned entry symbol alsa-lib looks up when loading the "zdfixedrate" PCM type. */
SND_PCM_PLUGIN_SYMBOL(zdfixedrate);
