import '@fontsource-variable/inter';
import './styles/index.css';
import { startPage } from './app/startPage';

startPage();
