-- Reserved: keeps the numbering unbroken and changes nothing.
SELECT 1;
