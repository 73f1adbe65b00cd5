// A stand-in for the account's developer page, which the app shows in a frame (with ?embed=1).
export const routes = [
  {
    method: 'GET',
    path: '/web/account/developer',
    handler(req, res) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      res.end(
        '<!doctype html><html lang="en"><title>Developer</title>' +
          '<h1 id="developer-heading">Developer settings</h1><p>Top up your wallet here.</p>' +
          '<a id="next" href="/web/account/developer?step=2">Next</a></html>',
      )
    },
  },
]
