/*
 * Turns manifest entries and finished pictures into output files: a particle plist with its
 * sparkle texture, a short synthesised Ogg Vorbis sound, and a labelled sheet of thumbnails. The
 * texture and the sheet are painted on cairo surfaces and both reach disk through writePng. The
 * particle and sound writers take their settings from a JSON entry and place results under outDir.
 * The sheet reads PNGs back from the bucket directory, so those must be written first, and the
 * palette and fonts must be set because it draws text. Each writer reports its outcome as a bool.
 */
#include "Content/gen/Extras.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Content/gen/Draw.h"

namespace qvart {

namespace fs = std::filesystem;

// The surface stays the caller's: both callers in this file destroy it after the call, whatever
// the result.
bool writePng(cairo_surface_t* surface, const std::string& file) {
    fs::create_directories(fs::path(file).parent_path());
    // Written to a temporary name first, so an interrupted run never leaves a half file
    // under the real name.
    std::string tmp = file + ".tmp";
    if (cairo_surface_write_to_png(surface, tmp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "content_gen: cannot write %s\n", file.c_str());
        return false;
    }
    // With the error_code overload a failed rename comes back as false instead of an exception.
    // The temporary name shares the target's directory, so the rename stays within one directory.
    std::error_code ec;
    fs::rename(tmp, file, ec);
    return !ec;
}

// ---------------------------------------------------------------------------------------
// Particles

namespace {

// Keeps a real recognisable as a real in the plist: 3.0 prints as "3" under %.6g and becomes
// "3.0", while 0.25 and 1e-05 already carry a point or an exponent and are left alone.
std::string formatReal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    std::string s = buf;
    if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
    return s;
}

// Paints in pure white with varying alpha, so the texture brings no hue of its own. A soft round
// glow goes down first, then a four-pointed star brighter at its centre. For size 64, c is 32, so
// the star's tips reach 30.72 and stay just inside the edge.
void paintSparkle(cairo_t* cr, double size) {
    double c = size / 2;
    cairo_pattern_t* glow = cairo_pattern_create_radial(c, c, 0, c, c, c);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 0.25, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    starPath(cr, c, c, c * 0.96, c * 0.2, 4);
    cairo_pattern_t* core = cairo_pattern_create_radial(c, c, 0, c, c, c);
    cairo_pattern_add_color_stop_rgba(core, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(core, 1, 1, 1, 1, 0.25);
    cairo_set_source(cr, core);
    cairo_fill(cr);
}

}  // namespace

bool writeParticles(const std::string& outDir, const rapidjson::Value& entry) {
    std::string file = str(entry, "file");
    std::string texture = str(entry, "texture");
    int texSize = static_cast<int>(num(entry, "textureSize", 64));

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, texSize, texSize);
    cairo_t* cr = cairo_create(s);
    paintSparkle(cr, texSize);
    cairo_destroy(cr);
    // The texture lands in the plist's own directory. A failure here does not stop the plist from
    // being written; it is only merged into the result at the end.
    bool ok = writePng(s, (fs::path(outDir) / fs::path(file).parent_path() / texture).string());
    cairo_surface_destroy(s);

    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        << "<plist version=\"1.0\">\n<dict>\n";
    // Members in the manifest's order; whole-number keys that the emitter reads as counts
    // or enumerations are written as integers.
    const auto& values = entry["values"];
    for (auto& m : values.GetObject()) {
        out << "\t<key>" << m.name.GetString() << "</key>\n";
        // IsInt has to be tested first, because IsNumber is also true for integers and would write
        // them as reals. A value that is neither number nor string leaves its key without a value
        // element.
        if (m.value.IsInt()) out << "\t<integer>" << m.value.GetInt() << "</integer>\n";
        else if (m.value.IsNumber()) out << "\t<real>" << formatReal(m.value.GetDouble()) << "</real>\n";
        else if (m.value.IsString()) out << "\t<string>" << m.value.GetString() << "</string>\n";
    }
    out << "\t<key>textureFileName</key>\n\t<string>" << texture << "</string>\n";
    out << "</dict>\n</plist>\n";
    fs::path plist = fs::path(outDir) / file;
    fs::create_directories(plist.parent_path());
    std::ofstream f(plist, std::ios::binary);
    f << out.str();
    return ok && static_cast<bool>(f);
}

// ---------------------------------------------------------------------------------------
// Sound

bool writeSound(const std::string& outDir, const rapidjson::Value& entry) {
    const int rate = static_cast<int>(num(entry, "sampleRate", 44100));
    const double seconds = num(entry, "seconds", 0.06);
    const double f0 = num(entry, "startHz", 1700), f1 = num(entry, "endHz", 1050);
    const double decay = num(entry, "decay", 0.014);
    const int n = static_cast<int>(std::lround(rate * seconds));

    // A soft "tock": a falling two-partial tone with a quick attack, an exponential decay
    // and a tiny noise transient, like a finger tapping a plastic key.
    std::vector<float> pcm(static_cast<std::size_t>(n));
    // The fixed seed makes the noise, and so the samples, repeat on every run. Unsigned arithmetic
    // wraps by definition, which the generator relies on.
    std::uint32_t noise = 0x51565145u;
    double phase = 0, peak = 0;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        // The pitch glides exponentially from f0 towards f1. With 1700 and 1050 Hz it starts at
        // 1700 and is near 1289 after 12 ms.
        double f = f1 + (f0 - f1) * std::exp(-t / 0.012);
        // Phase is accumulated rather than computed as f * t, so the changing frequency never
        // makes the waveform jump.
        phase += 2 * 3.14159265358979 * f / rate;
        double attack = std::min(1.0, t / 0.0015);
        double env = attack * std::exp(-t / decay);
        // Fades the last 6 ms towards zero so the sound does not end in a click; at 0.06 seconds
        // the fade begins at 0.054.
        double tail = std::min(1.0, (seconds - t) / 0.006);
        noise = noise * 1664525u + 1013904223u;
        // Takes the upper 24 bits of the state and maps them from 0..1 to -1..1.
        double white = ((noise >> 8) / double(1 << 24)) * 2 - 1;
        double click = t < 0.004 ? white * (1 - t / 0.004) * 0.35 : 0;
        double v = (0.7 * std::sin(phase) + 0.22 * std::sin(phase * 2.02) + click) * env * std::max(0.0, tail);
        pcm[static_cast<std::size_t>(i)] = static_cast<float>(v);
        peak = std::max(peak, std::fabs(v));
    }
    // Scales the loudest sample to the requested peak: a measured 0.5 with a target of 0.7 gives a
    // gain of 1.4. Pure silence or an empty buffer keeps gain 1 and avoids dividing by zero.
    double gain = peak > 0 ? num(entry, "peak", 0.7) / peak : 1;
    for (auto& v : pcm) v = static_cast<float>(v * gain);

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, static_cast<float>(num(entry, "quality", 0.5))) != 0) {
        // Only the info struct has been set up at this point, so it is all that needs clearing.
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Button");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed stream serial keeps the file identical from run to run.
    ogg_stream_init(&os, 0x51565131);

    fs::path path = fs::path(outDir) / str(entry, "file");
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    auto writePage = [&](const ogg_page& og) {
        out.write(reinterpret_cast<const char*>(og.header), og.header_len);
        out.write(reinterpret_cast<const char*>(og.body), og.body_len);
    };
    ogg_packet header, comm, code;
    // The three header packets must precede any audio. The flush below forces them out even though
    // the page is not full, so audio starts on a fresh page as Ogg Vorbis requires.
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) writePage(og);

    const int chunk = 1024;
    int pos = 0;
    bool done = false;
    while (!done) {
        // For 2646 samples the passes submit 1024, 1024 and 598, then count is 0 and the end is
        // signalled. An empty buffer goes straight to that last step.
        int count = std::min(chunk, n - pos);
        if (count > 0) {
            float** buf = vorbis_analysis_buffer(&vd, count);
            std::copy(pcm.begin() + pos, pcm.begin() + pos + count, buf[0]);
            vorbis_analysis_wrote(&vd, count);
            pos += count;
        } else {
            vorbis_analysis_wrote(&vd, 0);  // end of stream
            done = true;
        }
        // Blocks are drained after every submission, including the final empty one, which releases
        // what the encoder still holds. Each block passes through the bitrate manager, so packets
        // are fetched from there and vorbis_analysis gets no packet of its own. Inside the loop
        // only full pages are written; the flush afterwards writes the remainder.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) writePage(og);
            }
        }
    }
    while (ogg_stream_flush(&os, &og) != 0) writePage(og);
    ogg_stream_clear(&os);
    // The block and the DSP state depend on what was initialised before them, so teardown runs in
    // reverse and the info struct goes last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------------------------------
// Contact sheet

bool writeContactSheet(const std::string& file, const std::string& bucketDir, const std::vector<Picture>& pictures,
                       const std::string& title, int columns) {
    const int cellW = 240, boxH = 170, labelH = 40, cellH = boxH + labelH, header = 60;
    // Rounds up so a partly filled last row still gets space: 7 pictures in 3 columns give 3 rows.
    // Columns must be at least 1, as it is a divisor here and in the loop.
    int rows = static_cast<int>((pictures.size() + columns - 1) / columns);
    int W = columns * cellW, H = header + rows * cellH + 10;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(sheet);
    setColor(cr, RGBA{0.93, 0.95, 0.98, 1});
    cairo_paint(cr);
    TextStyle t;
    t.font = "sansBold";
    t.size = 28;
    t.fill = pal("navy");
    t.align = Align::Left;
    drawText(cr, title, 16, header / 2, t);

    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Cells fill left to right, then down: with 3 columns, index 4 sits at x 240, y 270.
        int cx = static_cast<int>(i % columns) * cellW, cy = header + static_cast<int>(i / columns) * cellH;
        // Checkerboard in the box shows transparency.
        for (int yy = 0; yy < boxH - 10; yy += 10)
            for (int xx = 0; xx < cellW - 10; xx += 10) {
                bool dark = ((xx + yy) / 10) % 2;
                cairo_rectangle(cr, cx + 5 + xx, cy + 5 + yy, 10, 10);
                setColor(cr, dark ? RGBA{0.72, 0.78, 0.86, 1} : RGBA{0.82, 0.87, 0.93, 1});
                cairo_fill(cr);
            }
        std::string path = (fs::path(bucketDir) / pictures[i].path).string();
        cairo_surface_t* img = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
            double iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
            // Fits the picture with a 10-point margin on each side while keeping its proportions,
            // and enlarges at most twofold. A 440x100 image gets scale 0.5, a 50x50 one gets 2.
            double s = std::min({(cellW - 20) / iw, (boxH - 20) / ih, 2.0});
            cairo_save(cr);
            cairo_translate(cr, cx + (cellW - iw * s) / 2, cy + (boxH - ih * s) / 2);
            cairo_scale(cr, s, s);
            cairo_set_source_surface(cr, img, 0, 0);
            // The filter belongs to the current source pattern, so it must be set after the
            // source.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            char dims[64];
            std::snprintf(dims, sizeof dims, "%dx%d", static_cast<int>(iw), static_cast<int>(ih));
            TextStyle d;
            d.font = "sans";
            d.size = 11;
            d.fill = RGBA{0.35, 0.4, 0.5, 1};
            d.align = Align::Right;
            drawText(cr, dims, cx + cellW - 8, cy + boxH + 30, d);
        } else {
            // An unreadable picture is marked in its cell and does not affect the return value,
            // which reflects only the writing of the sheet.
            TextStyle m;
            m.font = "sansBold";
            m.size = 16;
            m.fill = RGBA{0.9, 0.1, 0.1, 1};
            drawText(cr, "MISSING", cx + cellW / 2.0, cy + boxH / 2.0, m);
        }
        // Cairo returns an error surface rather than null when loading fails, so this one call
        // serves both branches.
        cairo_surface_destroy(img);
        TextStyle n;
        n.font = "sans";
        n.size = 12;
        n.fill = pal("navy");
        // Long paths shrink to fit 230 points instead of running into the neighbouring cells.
        n.maxWidth = cellW - 10;
        drawText(cr, pictures[i].path, cx + cellW / 2.0, cy + boxH + 12, n);
    }
    cairo_destroy(cr);
    bool ok = writePng(sheet, file);
    cairo_surface_destroy(sheet);
    return ok;
}

}  // namespace qvart
