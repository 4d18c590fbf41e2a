import { useId } from 'react';
import { useLanguage } from '../../i18n/useLanguage';
import { currencyExponent } from '../../lib/currency';
import { compactNumberFormatter } from '../../lib/format';
import { areaPath, chartPoints, linePath, monthLabels, valueMarks } from './revenueChart';

export interface RevenueChartProps {
  /** Amounts in minor units, oldest month first, the current month last. */
  values: readonly number[];
  /** The currency of the amounts, for the value marks. */
  currencyCode: string;
  /** The calendar month the series ends with; the computer's clock when left out. */
  now?: Date;
}

/** The monthly revenue as a filled line chart with month and value marks. */
export function RevenueChart({ values, currencyCode, now = new Date() }: RevenueChartProps) {
  const { t, intlLocale } = useLanguage();
  const gradientId = `revenue-fill-${useId().replace(/[^A-Za-z0-9_-]/g, '')}`;
  const points = chartPoints(values);
  const divisor = 10 ** currencyExponent(currencyCode);
  const compact = compactNumberFormatter(intlLocale);

  return (
    <div className="revenue-chart" role="group" aria-label={t('dashboard.revenueChart')}>
      <div className="revenue-chart__values" aria-hidden="true">
        {valueMarks(values).map((mark, index, marks) => (
          <span key={index}>{mark > 0 || index === marks.length - 1 ? compact.format(mark / divisor) : ''}</span>
        ))}
      </div>
      <svg
        className="revenue-chart__drawing"
        viewBox="0 0 100 70"
        preserveAspectRatio="none"
        role="img"
        aria-label={t('dashboard.revenueChartAlt')}
      >
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor="#ff6964" stopOpacity="0.3" />
            <stop offset="100%" stopColor="#ffb37f" stopOpacity="0" />
          </linearGradient>
        </defs>
        <path d={areaPath(points)} fill={`url(#${gradientId})`} />
        <path
          d={linePath(points)}
          fill="none"
          stroke="#ff625f"
          strokeWidth="1.8"
          strokeLinecap="round"
          strokeLinejoin="round"
          vectorEffect="non-scaling-stroke"
        />
        {/* Zero-length strokes with round caps stay round when the drawing is stretched. */}
        {points.map((point, index) => (
          <g key={index} className="revenue-chart__dot">
            <path
              d={`M${point.x} ${point.y}h0`}
              stroke="#ff625f"
              strokeWidth="7"
              strokeLinecap="round"
              vectorEffect="non-scaling-stroke"
            />
            <path
              d={`M${point.x} ${point.y}h0`}
              stroke="#ffffff"
              strokeWidth="4"
              strokeLinecap="round"
              vectorEffect="non-scaling-stroke"
            />
          </g>
        ))}
      </svg>
      <div className="revenue-chart__months" aria-hidden="true">
        {monthLabels(now, intlLocale, values.length).map(({ label, x }) => (
          <span key={x} style={{ left: `${x}%` }}>
            {label}
          </span>
        ))}
      </div>
    </div>
  );
}
