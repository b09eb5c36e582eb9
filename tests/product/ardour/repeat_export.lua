-- Exports through the plug-in in a 44.1 kHz Ardour session repeat exactly:
--   ardour7-lua repeat_export.lua create WORK PLUGIN
--   ardour7-lua repeat_export.lua reload WORK
-- create: "None (Dummy)" backend (its capture ports play a sine), a stereo
-- track with 3 s recorded from it, the plug-in first on the track, the
-- session range exported twice to WORK/wav/{first,second}.wav, saved.
-- reload (a new process): the saved session, the same range to
-- WORK/wav/reloaded.wav. The export format is 32-bit float WAV without
-- dither (repeat_export.sh installs it). Each step prints
-- "STEP <name> PASS|FAIL"; the last line is "REPEAT-EXPORT <mode> PASS|FAIL".
-- Ardour 7.3's luasession cannot close and reopen a session in one process,
-- hence the two processes and os.exit.

local mode      = arg[1]
local work      = arg[2]
local sess_dir  = work .. "/session"
local wav_dir   = work .. "/wav"
local sess_name = "repeat"
local track_name = "Through"
local float_wav = "3e0d9c52-7a41-4f0e-b7c6-5a9d2f18c604"
local failures  = 0

local function step (name, ok, msg)
	if not ok then failures = failures + 1 end
	print (string.format ("STEP %-12s %s %s", name, ok and "PASS" or "FAIL", msg or ""))
	io.stdout:flush ()
end

local function finish ()
	print (string.format ("REPEAT-EXPORT %s %s", mode, failures == 0 and "PASS" or "FAIL"))
	io.stdout:flush ()
	os.exit (failures == 0 and 0 or 1)
end

local function session_range ()
	local srl = Session:locations ():session_range_location ()
	if srl then return srl:start ():samples (), srl:_end ():samples () end
	return 0, 0
end

local function export (name)
	local r_start, r_end = session_range ()
	local e = Session:simple_export ()
	e:set_folder (wav_dir)
	e:set_name (name)
	e:set_range (r_start, r_end)
	local found = e:set_preset (float_wav)
	local done = e:run_export ()
	-- One SimpleExport alive at a time: two at once corrupted Ardour 7.3's heap.
	e = nil
	collectgarbage ()
	collectgarbage ()
	step ("export-" .. name, found and done, string.format ("samples %d..%d -> wav/%s.wav (preset found: %s)",
		r_start, r_end, name, tostring (found)))
end

local NoGroup = PBD.GroupControlDisposition.NoGroup
local TRS = ARDOUR.TransportRequestSource.TRS_UI

local be = AudioEngine:set_backend ("None (Dummy)", "", "")
if be:isnil () then step ("engine", false, "no 'None (Dummy)' backend") finish () end
AudioEngine:set_device_name ("Sine Wave")

if mode == "reload" then
	if not load_session (sess_dir, sess_name) then step ("reload", false, "load_session failed") finish () end
	local rt = Session:route_by_name (track_name)
	local proc = (rt and not rt:isnil ()) and rt:nth_plugin (0) or nil
	step ("reload", proc ~= nil and not proc:isnil (), "the plug-in is back on the track")
	export ("reloaded")
	finish ()
end

local want = arg[3]
if not create_session (sess_dir, sess_name, 44100) then step ("session", false, "create_session failed") finish () end
step ("session", Session:sample_rate () == 44100, string.format ("%d Hz, %d samples per cycle",
	Session:sample_rate (), Session:get_block_size ()))

local track = Session:new_audio_track (2, 2, nil, 1, track_name, -1, ARDOUR.TrackMode.Normal, true):front ()
track:rec_enable_control ():set_value (1, NoGroup)
Session:maybe_enable_record (false)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS)
sleep (0.5)
Session:request_roll (TRS)
sleep (3)
Session:request_stop (false, false, TRS)
sleep (1.5)
Session:disable_record (false, true)
track:rec_enable_control ():set_value (0, NoGroup)
sleep (0.5)
step ("record", track:playlist ():n_regions () > 0, "3 s of the dummy backend's sine")
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, NoGroup)

local proc = ARDOUR.LuaAPI.new_plugin (Session, want, ARDOUR.PluginType.VST3, "")
if proc:isnil () then step ("add-plugin", false, "cannot instantiate " .. want) finish () end
step ("add-plugin", track:add_processor_by_index (proc, 0, nil, true) == 0, want)

-- The transport rolls once in between, as a user listens before exporting.
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS)
sleep (0.5)
Session:request_roll (TRS)
sleep (1.3)
Session:request_stop (false, false, TRS)
sleep (0.5)

export ("first")
export ("second")
step ("save", Session:save_state ("", false, false, false, false, false) == 0, "saved")
finish ()
