// Loads the browser's locale data on a thread of its own: the first number
// or date formatter of a page costs tens of milliseconds, paid once by the
// browser for every thread of the page. Run here, beside the page's thread,
// it no longer holds back the compiling and first render of the application,
// whose first screen formats money and months.
new Intl.NumberFormat(undefined, { style: 'currency', currency: 'USD' }).format(0);
new Intl.DateTimeFormat(undefined, { month: 'short' }).format(0);
self.close();
