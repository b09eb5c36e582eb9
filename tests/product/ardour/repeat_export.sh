#!/bin/bash
# Ardour 7 as the host: two exports of one range and the export after a
# reload of the session must hold the same samples.
#   repeat_export.sh BUNDLE.vst3
# Exit 0 on success, 1 on a difference or failed step, 77 (skip) without
# Ardour 7. KEEP=1 keeps the work folder.
set -u
# Ardour 7.3's AVX-512 buffer mix writes past its export buffer; 95 keeps
# every other speed-up.
export ARDOUR_FPU_FLAGS=${ARDOUR_FPU_FLAGS-95}
bundle=$(cd "$(dirname "${1:?usage: repeat_export.sh BUNDLE.vst3}")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
for t in /usr/lib/ardour7/ardour-vst3-scanner /usr/bin/ardour7-lua; do
	[ -x "$t" ] || { echo "skipped: no $t (apt-get install ardour)"; exit 77; }
done
work=$(mktemp -d -t vesh-ardour.XXXXXX)
[ "${KEEP:-0}" = 1 ] && echo "work folder: $work" || trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/export"
ln -s "$bundle" "$HOME/.vst3/$(basename "$bundle")"

# Plain WAV (no broadcast chunk with a time stamp), 32-bit float, no dither.
cat >"$HOME/.config/ardour7/export/Float WAV.format" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Float WAV" id="b1f2a7c4-58e3-4d19-9c60-7e4d3a2b1f05" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
  </Processing>
</ExportFormatSpecification>
XML
cat >"$HOME/.config/ardour7/export/Float WAV.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="3e0d9c52-7a41-4f0e-b7c6-5a9d2f18c604" name="Float WAV">
  <ExportFormat id="b1f2a7c4-58e3-4d19-9c60-7e4d3a2b1f05"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" >"$work/scan.log" 2>&1
cache=$(sed -n 's/^\[Info\]: Saved VST3 plugin cache to //p' "$work/scan.log" | tail -1)
uid=$(python3 - "$cache" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    for i in ET.parse(sys.argv[1]).getroot().iter("VST3Info"):
        print(i.attrib["uid"]); break
except Exception:
    pass
PY
)
[ -n "$uid" ] || { echo "FAIL: Ardour's scanner found no class"; cat "$work/scan.log"; exit 1; }

ok=1
run_lua() { # MODE ARGS...
	local mode=$1; shift
	local rc try
	for try in 1 2; do
		(cd "$work" && timeout 180 /usr/bin/ardour7-lua "$here/repeat_export.lua" "$mode" "$work" "$@" >"$work/$mode.log" 2>&1 </dev/null)
		rc=$?
		# Ardour 7.3 now and then aborts on its own under a loaded machine
		# (a signal, before any verdict): such a run is repeated once.
		grep -q "^REPEAT-EXPORT $mode" "$work/$mode.log" || [ $rc -lt 128 ] || [ $try = 2 ] || {
			echo "ardour7-lua $mode: exit $rc before a verdict; once more"
			[ "$mode" = create ] && rm -rf "$work/session" "$work/wav"
			continue; }
		break
	done
	grep '^STEP\|^REPEAT-EXPORT' "$work/$mode.log"
	# Ardour 7.3 may crash in its tempo-map teardown after os.exit, once every
	# step has passed; the steps decide.
	grep -q "^REPEAT-EXPORT $mode PASS" "$work/$mode.log" || { ok=0; echo "ardour7-lua $mode: exit $rc"; }
}
run_lua create "$uid"
[ $ok = 1 ] && run_lua reload
[ $ok = 1 ] || { echo "REPEAT EXPORT FAIL"; exit 1; }

python3 - "$work/wav" <<'PY'
import sys, os, struct
def samples(path):
    data = open(path, "rb").read()
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ": fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        if cid == b"data": payload = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return fmt, payload
names = ["first", "second", "reloaded"]
got = {n: samples(os.path.join(sys.argv[1], n + ".wav")) for n in names}
fmt, ref = got["first"]
print("first.wav: format tag %d, %d channels, %d Hz, %d bits, %d frames" % (fmt[0], fmt[1], fmt[2], fmt[5], len(ref) // (fmt[1] * fmt[5] // 8)))
if fmt[0] != 3 or fmt[5] != 32 or fmt[2] != 44100:
    print("REPEAT EXPORT FAIL: not 32-bit float at 44100 Hz"); sys.exit(1)
if not any(ref):
    print("REPEAT EXPORT FAIL: the export is silent"); sys.exit(1)
bad = 0
for n in names[1:]:
    f, d = got[n]
    frames = len(d) // 4
    differ = sum(1 for i in range(0, min(len(d), len(ref)), 4) if d[i:i + 4] != ref[i:i + 4])
    same = f == fmt and d == ref
    print("%s.wav: %s (%d of %d samples differ)" % (n, "bit-identical to first.wav" if same else "DIFFERS", differ, frames))
    bad += not same
print("REPEAT EXPORT PASS" if not bad else "REPEAT EXPORT FAIL")
sys.exit(1 if bad else 0)
PY
