-- wrk: authenticated upserts with a fresh op_uuid each, one request per connection.
-- Usage: wrk ... -s bench/collab_mutate.lua <url> -- <token>
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

function init(args)
  token = args[1]
  counter = 0
end

function request()
  counter = counter + 1
  local body = string.format(
    '{"op_uuid":"bench-%d-%d","type":"upsert","table":"menage_chambres","record":{"id":"m-%d","chambre":"10%d","statut":"Propre"}}',
    tid, counter, counter % 50, counter % 10)
  return wrk.format("POST", "/api/wifi/mutate",
    { ["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json", ["Connection"] = "close" }, body)
end
