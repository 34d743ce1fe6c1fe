#!/usr/bin/env bash
# A printer queue in a real CUPS server: a private cupsd on a loopback port
# with its own configuration, spool and log folders, a queue made from the
# PPD of `cmht resources ppd`, a PDF and a PNG printed with lp through
# CUPS's own filters, and the planes that come out equal to `cmht print` of
# the raster CUPS made for the same job (caught by a second queue whose PPD
# passes the raster through to a file). Exit 77 (skipped) only where cupsd
# cannot run.
set -euo pipefail
cmht=$1 filter=$2 store=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
filter=$(realpath "$filter") cmht=$(realpath "$cmht") store=$(realpath "$store")
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/log/error_log" ] && grep -E '^[EW] |\[Job [0-9]+\] (Started|ERROR|PID)' \
    "$work/log/error_log" | tail -40 >&2
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }

# The PPD passes cupstestppd, with the filter where the PPD's root says.
mkdir -p "$work/root/usr/lib/cups/filter"
ln -s "$filter" "$work/root/usr/lib/cups/filter/rastertocmht"
"$cmht" resources ppd "$store" --output-dir "$work/out" -o "$work/cmht.ppd"
command -v cupstestppd >/dev/null || skip "cupstestppd is not installed (cups-client)"
cupstestppd -R "$work/root" "$work/cmht.ppd" >"$work/cupstestppd.txt" 2>&1 \
  || { cat "$work/cupstestppd.txt" >&2; fail "cupstestppd refuses the PPD"; }

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$cupsd" ] || skip "cupsd is not installed (cups-daemon)"
for f in pdftopdf gstoraster imagetoraster; do
  [ -x "/usr/lib/cups/filter/$f" ] || skip "CUPS filter $f is missing (cups-filters)"
done
command -v gs >/dev/null || skip "ghostscript is not installed"

# The server's folders. Run as root, cupsd runs filters as lp, which must
# reach the filter, the store, the spool's temporary files and the output.
R=$work
mkdir -p "$R/conf/ppd" "$R/spool" "$R/tmp" "$R/log" "$R/cache" "$R/state" \
  "$R/bin/filter" "$R/bin/backend" "$R/out" "$R/raster" "$R/ref"
chmod 755 "$R" "$R/bin" "$R/bin/filter"
chmod 1777 "$R/tmp" "$R/out"
ln -s /usr/lib/cups/daemon "$R/bin/daemon"
for f in /usr/lib/cups/filter/*; do ln -s "$f" "$R/bin/filter/"; done
# A filter run by a root cupsd must be root's and not writable by others:
# a copy of ours, not a link into the build tree.
cp "$filter" "$R/bin/filter/rastertocmht"
chmod 755 "$R/bin/filter/rastertocmht"

# A free loopback port.
port=
for try in $(seq 40); do
  p=$((20000 + (RANDOM * 7 + try) % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[ -n "$port" ] || skip "no free loopback port"
cat >"$R/conf/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel debug
MaxLogSize 0
Browsing Off
WebInterface No
DefaultAuthType None
MaxJobTime 60
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$R/conf/cups-files.conf" <<CONF
ServerRoot $R/conf
ServerBin $R/bin
DataDir /usr/share/cups
RequestRoot $R/spool
TempDir $R/tmp
CacheDir $R/cache
StateDir $R/state
ErrorLog $R/log/error_log
AccessLog $R/log/access_log
PageLog $R/log/page_log
Printcap $R/printcap
FileDevice Yes
CONF
export CUPS_SERVER=127.0.0.1:$port CUPS_USER=${USER:-$(id -un)}
"$cupsd" -f -c "$R/conf/cupsd.conf" -s "$R/conf/cups-files.conf" >"$R/log/stdout" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
up=
for i in $(seq 50); do
  if lpstat -r 2>/dev/null | grep -q "is running"; then up=1; break; fi
  kill -0 $server 2>/dev/null || break
  sleep 0.1
done
[ -n "$up" ] || { cat "$R/log/stdout" >&2; skip "cupsd does not start here"; }

# The queues: ours, and one that hands the same raster to a file.
sed 's|^\*cupsFilter2:.*|*cupsFilter2: "application/vnd.cups-raster application/vnd.cups-raster 0 -"|' \
  "$work/cmht.ppd" >"$work/raw.ppd"
lpadmin -p cmht -E -v "file:///dev/null" -P "$work/cmht.ppd" \
  -o printer-error-policy=abort-job 2>"$work/lpadmin.txt" || fail "lpadmin cmht: $(cat "$work/lpadmin.txt")"
lpadmin -p raw -E -v "file://$R/raster/job.ras" -P "$work/raw.ppd" \
  -o printer-error-policy=abort-job 2>>"$work/lpadmin.txt" || fail "lpadmin raw"

# wait_job ID: until the job has left the queue; fails unless it completed.
wait_job() {
  for i in $(seq 900); do
    if grep -q "\[Job ${1##*-}\] Job stopped" "$R/log/error_log"; then
      fail "job $1 failed"
    fi
    if lpstat -W completed -o 2>/dev/null | grep -q "^$1 "; then return 0; fi
    if ! lpstat -W not-completed -o 2>/dev/null | grep -q "^$1 "; then
      sleep 0.2
      lpstat -W completed -o 2>/dev/null | grep -q "^$1 " && return 0
      fail "job $1 did not complete"
    fi
    sleep 0.1
  done
  fail "job $1 still waiting after 90 s"
}

# print FILE QUALITY NAME CMHT-PRINT-OPTIONS...: the file through both
# queues; the pages of our queue must equal cmht print of the raster.
print() {
  local file=$1 quality=$2 name=$3; shift 3
  local id raw
  id=$(lp -d cmht -o PageSize=A6 -o "cmhtQuality=$quality" "$file" | sed -n 's/^request id is \(cmht-[0-9]*\).*/\1/p')
  [ -n "$id" ] || fail "lp gave no job id for $file"
  wait_job "$id"
  raw=$(lp -d raw -o PageSize=A6 -o "cmhtQuality=$quality" "$file" | sed -n 's/^request id is \(raw-[0-9]*\).*/\1/p')
  wait_job "$raw"
  cp "$R/raster/job.ras" "$R/raster/$name.ras"
  "$cmht" print "$R/raster/$name.ras" --store "$store" -o "$R/ref" -j 1 "$@" >"$R/ref/$name.txt" \
    || fail "cmht print of the raster of $file"
  local job=job${id#cmht-}
  [ -f "$R/out/$job-p1.json" ] || { ls "$R/out" >&2; fail "$file: no page $job-p1 in the queue's folder"; }
  for plane in "$R/ref/$name"-p1.plane*; do
    cmp -s "$plane" "$R/out/$job-p1${plane##*-p1}" \
      || fail "$file: ${plane##*/} differs from the queue's $job-p1${plane##*-p1}"
  done
  [ -f "$R/out/$job-p1.preview.png" ] || fail "$file: no preview"
  # cupsd gives its filters a umask that keeps files to lp alone; the pages
  # take the PPD's mode, so the people printing can read them.
  for f in "$R/out/$job"-p1.*; do
    [ "$(stat -c %a "$f")" = 644 ] || fail "${f##*/} has mode $(stat -c %a "$f"), not 644"
  done
  cmp -s "$R/ref/$name-p1.preview.png" "$R/out/$job-p1.preview.png" \
    || fail "$file: the previews differ"
}

cat >"$work/doc.ps" <<'PS'
%!PS
<< /PageSize [298 420] >> setpagedevice
/Helvetica findfont 18 scalefont setfont
30 380 moveto (A page through CUPS) show
1 0 0 setrgbcolor 30 220 110 110 rectfill
0 0 1 setrgbcolor 160 220 110 110 rectfill
0.5 setgray 30 60 240 110 rectfill
showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/doc.pdf" "$work/doc.ps"
# A small photo-like picture, as PNG and as JPEG: hue across, lightness down.
cat >"$work/photo.ps" <<'PS'
%!PS
0 1 59 { /i exch def 0 1 39 { /j exch def
  i 60 div 0.3 j 80 div add 1 i 60 div sub 0.8 j 40 div mul add setrgbcolor
  i 10 mul j 21 mul 10 21 rectfill } for } for
showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r24 -g198x280 -sOutputFile="$work/photo.png" \
  "$work/photo.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -r24 -g198x280 -sOutputFile="$work/photo.jpg" \
  "$work/photo.ps"

print "$work/doc.pdf" Normal doc
print "$work/photo.png" Draft photo -r 180 --class PL --colour-mode 3 --halftone-mode 18
print "$work/photo.jpg" Draft jpeg -r 180 --class PL --colour-mode 3 --halftone-mode 18
echo "PASS: $(ls "$R/out" | grep -c '\.json$') pages through CUPS on port $port"
