-- wrk: request the paths of the file named by URLS in turn, one list for every thread.
local paths = {}
for line in io.lines(os.getenv("URLS")) do paths[#paths + 1] = line end
local next_path = 0
request = function()
  next_path = next_path % #paths + 1
  return wrk.format("GET", paths[next_path])
end
